// The installation identifier: a GUID text made once and kept, masked, in a
// file named "dare" in the user's data folder (orvane/dare there), so that
// every later run presents the same identifier to the activity service,
// wherever it is started from. Older versions kept the file in the folder the
// program was started from; such a file is moved, so that its identifier
// stays.
#pragma once

#include <string>

// The byte every stored identifier byte is combined with. It is non-zero and
// equals no identifier character ("0"-"9", "A"-"F", "a"-"f", "-"), so a stored
// identifier never holds a zero byte, which would end it when read back.
constexpr unsigned char kUidFileMask = 0xA5;

// The identifier of this installation; empty when none could be read or made.
// Reads `path` when it is a file of the user's own, not a symbolic link (its
// content up to 127 bytes and the first zero byte, taken as it comes). Else,
// when `oldPath` is not empty and such a file, takes its identifier, stores it
// at `path` and removes `oldPath` once stored. Else makes a new identifier
// and stores it at `path`, never through a link or into another user's file.
// The missing folders above `path` are made. When nothing can be stored, the
// identifier serves this run only.
// UI thread, during the main window's initialisation.
std::string LoadOrCreateUid(const std::string& path, const std::string& oldPath);

// `text` with every byte combined with kUidFileMask: masks and unmasks alike.
std::string MaskUidText(const std::string& text);
