// Whether a program the downloader fetched may be started.
#pragma once

#include <string>

#include "platform/code_signature.h"

// kValid when `path` carries a valid code signature by a signer that
// `trustedCerts` vouch for (the publisher's certificate or a CA), else why
// not. A timestamp on the signature counts when its authority chains to
// `trustedCerts` or to the PEM file `timestampCerts` (none when empty).
// Reads the whole file to hash it: a large installer takes a moment. Any thread.
platform::SignatureCheck CheckProgramSignature(const std::string& path, const platform::TrustedCerts& trustedCerts,
                                               const std::string& timestampCerts);

inline bool HasTrustedSignature(const std::string& path, const platform::TrustedCerts& trustedCerts,
                                const std::string& timestampCerts) {
  return CheckProgramSignature(path, trustedCerts, timestampCerts) == platform::SignatureCheck::kValid;
}

// The reason line under "文件签名无效，已阻止运行": the program and what is
// wrong with its signature, and the trusted certificates' file when it is
// what cannot be read. Any thread.
std::string SignatureRefusalReason(const std::string& path, platform::SignatureCheck check,
                                   const platform::TrustedCerts& trustedCerts);
