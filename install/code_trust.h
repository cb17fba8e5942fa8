// Whether a program the downloader fetched may be started.
#pragma once

#include <string>

// True when `path` carries a valid code signature by a signer that the PEM
// file `trustedCerts` vouches for (the publisher's certificate or a CA). A
// timestamp on the signature counts when its authority chains to
// `trustedCerts` or to the PEM file `timestampCerts` (none when empty).
// Reads the whole file to hash it: a large installer takes a moment. Any thread.
bool HasTrustedSignature(const std::string& path, const std::string& trustedCerts,
                         const std::string& timestampCerts);
