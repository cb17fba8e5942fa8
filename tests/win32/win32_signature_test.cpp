// The Win32 code-signature check on programs that scripts/win-test signs
// with osslsigncode and edits beforehand (Wine has no signing tools): the
// PE layout rules and the image digest rule shared with the Linux back end
// refuse what the system's own check lets pass, a timestamp (an RFC 3161
// token or a countersignature) moves the time the signer is judged at, and
// each refusal gives its reason.
// Skipped when the directory is not named.
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/code_signature.h"
#include "platform/detached_signature.h"
#include "platform/signature_check.h"
#include "platform/win32/wide_text.h"

namespace {

using platform::SignatureCheck;

struct SignedCase {
  const char* file;
  SignatureCheck expected;
  const char* ca = "demo-ca.crt";  // the trusted certificate
};

void PrintTo(const SignedCase& c, std::ostream* out) { *out << c.file; }

class Win32CodeSignature : public ::testing::TestWithParam<SignedCase> {};

TEST_P(Win32CodeSignature, FollowsTheSharedRulesAndSaysWhy) {
  // ORVANE_WIN_SIGNED_DIR: the programs and demo-ca.crt, the CA of their signer.
  const char* dir = std::getenv("ORVANE_WIN_SIGNED_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "ORVANE_WIN_SIGNED_DIR names no signed programs";
  const std::string base = std::string(dir) + "\\";
  EXPECT_EQ(platform::ToString(platform::CheckCodeSignature(base + GetParam().file,
                                                            platform::TrustedCerts::File(base + GetParam().ca))),
            platform::ToString(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Win32CodeSignature,
    ::testing::Values(SignedCase{"signed.exe", SignatureCheck::kValid},
                      // A second certificate entry after the signature: unsigned bytes riding along.
                      SignedCase{"rider.exe", SignatureCheck::kMalformed},
                      // A section whose raw data reaches into the certificate table.
                      SignedCase{"overlap.exe", SignatureCheck::kMalformed},
                      SignedCase{"unsigned.exe", SignatureCheck::kUnsigned},
                      SignedCase{"missing.exe", SignatureCheck::kUnreadable},
                      // An image digest made with SHA-1 or MD5 by the trusted publisher:
                      // the system's check takes SHA-1, the rule shared with Linux does not.
                      SignedCase{"sha1-digest.exe", SignatureCheck::kUnsupportedDigest},
                      SignedCase{"md5-digest.exe", SignatureCheck::kUnsupportedDigest},
                      // Signed in 2020 by a certificate valid only then: judged at the
                      // time its timestamp states, and now without one.
                      SignedCase{"lapsed-stamped.exe", SignatureCheck::kValid, "old-ca.crt"},
                      SignedCase{"lapsed.exe", SignatureCheck::kOutOfDate, "old-ca.crt"},
                      // The older Authenticode countersignature, as on Linux: by a
                      // timestamp authority it counts; one that does not verify over
                      // the signature, or by a certificate whose usage is not critical
                      // and time stamping alone (the publisher's own), counts for nothing.
                      SignedCase{"lapsed-countersigned.exe", SignatureCheck::kValid, "old-ca.crt"},
                      SignedCase{"lapsed-bad-countersignature.exe", SignatureCheck::kOutOfDate, "old-ca.crt"},
                      SignedCase{"lapsed-self-countersigned.exe", SignatureCheck::kOutOfDate, "old-ca.crt"},
                      SignedCase{"lapsed-lax-countersigned.exe", SignatureCheck::kOutOfDate, "old-ca.crt"},
                      // OpenSSL's security level 2, as on Linux.
                      SignedCase{"weak-signer.exe", SignatureCheck::kWeakCertificate},
                      SignedCase{"sha1-signer.exe", SignatureCheck::kWeakCertificate},
                      // A certificate of the trusted CA, but for a web server: its own
                      // reason, not that of a stranger.
                      SignedCase{"web-signer.exe", SignatureCheck::kNotForCodeSigning},
                      SignedCase{"other-signer.exe", SignatureCheck::kUntrusted},
                      SignedCase{"signed.exe", SignatureCheck::kNoTrustedCerts, "missing-ca.crt"}),
    [](const auto& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      if (std::string(info.param.ca) == "missing-ca.crt") name += "-without-trusted-certificates";
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// The manifest's detached signature: SHA-256 or stronger over the data
// content type, by a signer at security level 2.
struct ManifestCase {
  const char* signature;
  SignatureCheck expected;
};

void PrintTo(const ManifestCase& c, std::ostream* out) { *out << c.signature; }

class Win32ManifestSignature : public ::testing::TestWithParam<ManifestCase> {};

std::string ReadBytes(const std::string& path) {
  FILE* file = _wfopen(platform::Wide(path).c_str(), L"rb");
  std::string bytes;
  if (file == nullptr) return bytes;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

TEST_P(Win32ManifestSignature, OnlyStrongSignaturesOverDataPassAndRefusalsSayWhy) {
  const char* dir = std::getenv("ORVANE_WIN_SIGNED_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "ORVANE_WIN_SIGNED_DIR names no signed files";
  const std::string base = std::string(dir) + "\\";
  const std::string manifest = ReadBytes(base + "manifest.txt");
  const std::string signature = ReadBytes(base + GetParam().signature);
  ASSERT_FALSE(manifest.empty());
  ASSERT_FALSE(signature.empty());
  EXPECT_EQ(platform::ToString(platform::CheckDetachedSignature(manifest, signature,
                                                                platform::TrustedCerts::File(base + "demo-ca.crt"))),
            platform::ToString(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Signatures, Win32ManifestSignature,
                         ::testing::Values(ManifestCase{"manifest-sha256.p7s", SignatureCheck::kValid},
                                           ManifestCase{"manifest-sha1.p7s", SignatureCheck::kUnsupportedDigest},
                                           ManifestCase{"manifest-not-data.p7s", SignatureCheck::kNotOverData},
                                           ManifestCase{"manifest-weak-signer.p7s", SignatureCheck::kWeakCertificate},
                                           ManifestCase{"manifest-web-signer.p7s", SignatureCheck::kNotForCodeSigning},
                                           ManifestCase{"manifest-other-signer.p7s", SignatureCheck::kUntrusted}),
                         [](const auto& info) {
                           std::string name = info.param.signature;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
