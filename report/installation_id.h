// The installation identifier: a GUID text made once and kept, masked, in the
// file "dare" of the current directory, so that later runs started in the same
// place present the same identifier to the activity service.
#pragma once

#include <string>

// The byte every stored identifier byte is combined with. It is non-zero and
// equals no identifier character ("0"-"9", "A"-"F", "a"-"f", "-"), so a stored
// identifier never holds a zero byte, which would end it when read back.
constexpr unsigned char kUidFileMask = 0xA5;

// The identifier of this installation; empty when none could be read or made.
// Reads "dare" when it is a file of the user's own, not a symbolic link (its
// content up to 127 bytes and the first zero byte, taken as it comes);
// otherwise makes a new identifier and stores it, never through a link or
// into another user's file, and when it cannot be stored, the new identifier
// serves this run only.
// UI thread, during the main window's initialisation.
std::string LoadOrCreateUid();

// `text` with every byte combined with kUidFileMask: masks and unmasks alike.
std::string MaskUidText(const std::string& text);
