// Whether a program the downloader fetched may be started.
#pragma once

#include <string>

// True when `path` carries a valid code signature by a signer the operator
// trusts (the certificates of the setting ORVANE_TRUSTED_CERTS). Reads the
// whole file to hash it: a large installer takes a moment. Any thread.
bool HasTrustedSignature(const std::string& path);
