// The code-signature check made before the downloader starts a program it
// fetched (the installer, the game's launcher).
#pragma once

#include <string>

namespace platform {

// True only when the file at `path` is a PE image carrying an Authenticode
// signature that matches its bytes, made by a certificate meant for code
// signing that chains to one of the certificates in the PEM file
// `trustedCertsPath` (a CA or the publisher's own certificate). Unsigned,
// altered, malformed or untrusted files, and a missing trust file, all give false.
// The signer's certificate must have been valid when a timestamp on the
// signature says it was made, if the timestamp's authority chains to the
// trusted certificates or to the PEM file `timestampCertsPath` (none when
// empty), and otherwise now.
// Reads the file; callable from any thread.
bool HasValidCodeSignature(const std::string& path, const std::string& trustedCertsPath,
                           const std::string& timestampCertsPath = std::string());

}  // namespace platform
