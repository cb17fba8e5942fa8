#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "install/code_trust.h"
#include "platform/code_signature.h"
#include "platform/linux/authenticode.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"

namespace {

using platform::SignatureCheck;
using testing_support::Certs;
using testing_support::CertPair;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

enum class Signer { kNone, kPublisher, kWebServer, kExpired, kStranger };
// The trusted certificates as a file, or as PEM text compiled into the program.
enum class Trust { kCa, kPublisherOnly, kCaText, kPublisherOnlyText };
enum class Change { kNone, kCodeByte, kChecksum, kCutEnd, kAppend, kNotPe };

struct SignatureCase {
  const char* name;
  bool pe32Plus;
  Signer signer;
  Trust trust;
  Change change;
  SignatureCheck expected;
};

void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

const CertPair& PairFor(Signer signer) {
  switch (signer) {
    case Signer::kWebServer: return Certs().webServer;
    case Signer::kExpired: return Certs().expired;
    case Signer::kStranger: return Certs().stranger;
    default: return Certs().signer;
  }
}

void ApplyChange(std::string& image, Change change) {
  switch (change) {
    case Change::kNone: break;
    case Change::kCodeByte: image[0x202] ^= 0x01; break;
    case Change::kChecksum: image[0x40 + 24 + 64] ^= 0x55; break;  // not covered by the digest
    case Change::kCutEnd: image.resize(image.size() - 100); break;
    case Change::kAppend: image += std::string(8, '\0'); break;
    case Change::kNotPe: image = "#!/bin/sh\necho not a program\n"; break;
  }
}

// Builds the case's file in `box` and returns its path.
std::string MakeProgram(const Sandbox& box, const SignatureCase& c) {
  const std::string plain = box / "plain.exe";
  const std::string program = box / "program.exe";
  WriteFile(plain, testing_support::MinimalPe(c.pe32Plus));
  if (c.signer == Signer::kNone) {
    WriteFile(program, ReadFile(plain));
  } else if (!testing_support::SignFile(plain, program, PairFor(c.signer))) {
    ADD_FAILURE() << "osslsigncode could not sign the fixture";
  }
  std::string image = ReadFile(program);
  ApplyChange(image, c.change);
  WriteFile(program, image);
  return program;
}

platform::TrustedCerts TrustOf(Trust trust) {
  switch (trust) {
    case Trust::kCa: return platform::TrustedCerts::File(Certs().caCert);
    case Trust::kPublisherOnly: return platform::TrustedCerts::File(Certs().signer.cert);
    case Trust::kCaText: return platform::TrustedCerts::PemText(ReadFile(Certs().caCert));
    case Trust::kPublisherOnlyText: return platform::TrustedCerts::PemText(ReadFile(Certs().signer.cert));
  }
  return {};
}

class Authenticode : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(Authenticode, AcceptsOnlyIntactProgramsOfTrustedSigners) {
  const SignatureCase& c = GetParam();
  Sandbox box;
  const std::string program = MakeProgram(box, c);
  platform::X509Store trusted = platform::LoadTrustedCertificates(TrustOf(c.trust));
  ASSERT_NE(trusted, nullptr);
  platform::FileImage image(program);
  ASSERT_TRUE(image.ok());
  EXPECT_STREQ(platform::ToString(platform::VerifyAuthenticode(image, trusted.get())),
               platform::ToString(c.expected));
  EXPECT_EQ(platform::HasValidCodeSignature(program, TrustOf(c.trust)),
            c.expected == SignatureCheck::kValid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Authenticode,
    ::testing::Values(
        SignatureCase{"signed_pe32", false, Signer::kPublisher, Trust::kCa, Change::kNone,
                      SignatureCheck::kValid},
        SignatureCase{"signed_pe32_plus", true, Signer::kPublisher, Trust::kCa, Change::kNone,
                      SignatureCheck::kValid},
        SignatureCase{"publisher_pinned", false, Signer::kPublisher, Trust::kPublisherOnly,
                      Change::kNone, SignatureCheck::kValid},
        SignatureCase{"checksum_changed", false, Signer::kPublisher, Trust::kCa, Change::kChecksum,
                      SignatureCheck::kValid},
        SignatureCase{"unsigned", false, Signer::kNone, Trust::kCa, Change::kNone,
                      SignatureCheck::kUnsigned},
        SignatureCase{"code_byte_changed", false, Signer::kPublisher, Trust::kCa, Change::kCodeByte,
                      SignatureCheck::kDigestMismatch},
        SignatureCase{"untrusted_ca", false, Signer::kStranger, Trust::kCa, Change::kNone,
                      SignatureCheck::kUntrusted},
        SignatureCase{"other_publisher_than_pinned", false, Signer::kStranger,
                      Trust::kPublisherOnly, Change::kNone, SignatureCheck::kUntrusted},
        SignatureCase{"ca_as_text", false, Signer::kPublisher, Trust::kCaText, Change::kNone,
                      SignatureCheck::kValid},
        SignatureCase{"publisher_pinned_as_text", false, Signer::kPublisher, Trust::kPublisherOnlyText,
                      Change::kNone, SignatureCheck::kValid},
        SignatureCase{"untrusted_ca_against_text", false, Signer::kStranger, Trust::kCaText,
                      Change::kNone, SignatureCheck::kUntrusted},
        SignatureCase{"web_server_certificate", false, Signer::kWebServer, Trust::kCa,
                      Change::kNone, SignatureCheck::kNotForCodeSigning},
        SignatureCase{"expired_certificate", false, Signer::kExpired, Trust::kCa, Change::kNone,
                      SignatureCheck::kOutOfDate},
        SignatureCase{"truncated", false, Signer::kPublisher, Trust::kCa, Change::kCutEnd,
                      SignatureCheck::kMalformed},
        SignatureCase{"bytes_appended", false, Signer::kPublisher, Trust::kCa, Change::kAppend,
                      SignatureCheck::kMalformed},
        SignatureCase{"not_a_pe_file", false, Signer::kNone, Trust::kCa, Change::kNotPe,
                      SignatureCheck::kNotPe}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Authenticode, EveryTruncationIsRefusedSafely) {
  Sandbox box;
  const std::string program =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  const std::string image = ReadFile(program);
  platform::X509Store trusted = platform::LoadTrustedCertificates(TrustOf(Trust::kCa));
  for (std::size_t size = 0; size < image.size(); ++size) {
    const platform::MemoryImage cut(image.data(), size);
    ASSERT_NE(platform::VerifyAuthenticode(cut, trusted.get()), SignatureCheck::kValid) << size;
  }
  const platform::MemoryImage whole(image.data(), image.size());
  EXPECT_EQ(platform::VerifyAuthenticode(whole, trusted.get()), SignatureCheck::kValid);
}

TEST(Authenticode, AgreesWithOsslsigncode) {
  Sandbox box;
  const std::string good =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  EXPECT_EQ(testing_support::OsslsigncodeVerify(good, Certs().caCert), 0);
  EXPECT_TRUE(platform::HasValidCodeSignature(good, TrustOf(Trust::kCa)));

  Sandbox other;
  const std::string changed =
      MakeProgram(other, {"", false, Signer::kPublisher, Trust::kCa, Change::kCodeByte, {}});
  EXPECT_NE(testing_support::OsslsigncodeVerify(changed, Certs().caCert), 0);
  EXPECT_FALSE(platform::HasValidCodeSignature(changed, TrustOf(Trust::kCa)));
}

TEST(Authenticode, TrustComesFromTheCertificatesHandedIn) {
  using platform::TrustedCerts;
  Sandbox box;
  const std::string program =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  EXPECT_TRUE(HasTrustedSignature(program, TrustedCerts::File(Certs().caCert)));
  EXPECT_TRUE(HasTrustedSignature(program, TrustedCerts::PemText(ReadFile(Certs().caCert))));
  // A path is no certificate, and text is not a path.
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::PemText(Certs().caCert)));
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::File(ReadFile(Certs().caCert))));
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::File(Certs().emptyFile)));
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::PemText(ReadFile(Certs().emptyFile))));
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::PemText("")));
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::File(box / "missing.pem")));
  EXPECT_FALSE(HasTrustedSignature(box / "missing.exe", TrustedCerts::File(Certs().caCert)));
}

}  // namespace
