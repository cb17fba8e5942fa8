// Whether a program the downloader fetched may be started.
#pragma once

#include <string>

#include "platform/code_signature.h"

// True when `path` carries a valid code signature by a signer that
// `trustedCerts` vouch for (the publisher's certificate or a CA). A timestamp
// on the signature counts when its authority chains to `trustedCerts` or to
// the PEM file `timestampCerts` (none when empty).
// Reads the whole file to hash it: a large installer takes a moment. Any thread.
bool HasTrustedSignature(const std::string& path, const platform::TrustedCerts& trustedCerts,
                         const std::string& timestampCerts);
