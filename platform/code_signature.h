// The code-signature check made before the downloader starts a program it
// fetched (the installer, the game's launcher).
#pragma once

#include <string>
#include <utility>

#include "platform/signature_check.h"

namespace platform {

// The certificates a signer must chain to (CAs or publishers' own
// certificates, PEM encoded): a file named at run time, or the text itself,
// compiled into the program.
struct TrustedCerts {
  enum class Form { kFile, kPemText };

  static TrustedCerts File(std::string path) { return {Form::kFile, std::move(path)}; }
  static TrustedCerts PemText(std::string text) { return {Form::kPemText, std::move(text)}; }

  Form form = Form::kFile;
  std::string value;  // the file's path, or the PEM text
};

// kValid only when the file at `path` is a PE image carrying an Authenticode
// signature that matches its bytes, made by a certificate meant for code
// signing that chains to one of `trusted`; otherwise why not (unsigned,
// altered, malformed, untrusted, not for code signing, out of date, weak,
// trusted certificates that cannot be read: a missing file, no certificate in
// the text). The signer's certificate must have been valid when a timestamp
// on the signature says it was made, if the timestamp's authority chains to
// `trusted` or to the PEM file `timestampCertsPath` (none when empty), and
// otherwise now. Both back ends read RFC 3161 tokens and the older
// countersignatures, and first apply the same PE layout rules
// (platform/pe_layout.h) and refuse an image digest weaker than SHA-256
// (platform/digest_algorithm.h). On Windows the system's WinVerifyTrust then checks
// the signature against the image, and the signer must chain to `trusted`
// alone (a chain engine whose only roots they are).
// Reads the file; callable from any thread.
SignatureCheck CheckCodeSignature(const std::string& path, const TrustedCerts& trusted,
                                  const std::string& timestampCertsPath = std::string());

inline bool HasValidCodeSignature(const std::string& path, const TrustedCerts& trusted,
                                  const std::string& timestampCertsPath = std::string()) {
  return CheckCodeSignature(path, trusted, timestampCertsPath) == SignatureCheck::kValid;
}

}  // namespace platform
