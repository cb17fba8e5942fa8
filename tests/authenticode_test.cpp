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

// The check's verdict, asked both ways the program can ask it; they must agree.
std::string Verdict(const std::string& program, const std::string& trustedCerts) {
  platform::X509Store trusted = platform::LoadTrustedCertificates(trustedCerts);
  platform::FileImage image(program);
  const SignatureCheck check = platform::VerifyAuthenticode(image, trusted.get());
  EXPECT_EQ(platform::HasValidCodeSignature(program, trustedCerts), check == SignatureCheck::kValid);
  return platform::ToString(check);
}

// `osslsigncode verify` accepts exactly what the check accepts.
void ExpectOsslsigncodeAgrees(const std::string& program, SignatureCheck expected) {
  EXPECT_EQ(testing_support::OsslsigncodeVerify(program, Certs().caCert) == 0,
            expected == SignatureCheck::kValid)
      << "osslsigncode disagrees";
}

enum class Signer { kNone, kPublisher, kWebServer, kExpired, kStranger };
enum class Trust { kCa, kPublisherOnly };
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

std::string TrustFile(Trust trust) {
  return trust == Trust::kCa ? Certs().caCert : Certs().signer.cert;
}

class Authenticode : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(Authenticode, AcceptsOnlyIntactProgramsOfTrustedSigners) {
  const SignatureCase& c = GetParam();
  Sandbox box;
  EXPECT_EQ(Verdict(MakeProgram(box, c), TrustFile(c.trust)), platform::ToString(c.expected));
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
  platform::X509Store trusted = platform::LoadTrustedCertificates(Certs().caCert);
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
  EXPECT_TRUE(platform::HasValidCodeSignature(good, Certs().caCert));

  Sandbox other;
  const std::string changed =
      MakeProgram(other, {"", false, Signer::kPublisher, Trust::kCa, Change::kCodeByte, {}});
  EXPECT_NE(testing_support::OsslsigncodeVerify(changed, Certs().caCert), 0);
  EXPECT_FALSE(platform::HasValidCodeSignature(changed, Certs().caCert));
}

TEST(Authenticode, TrustComesFromTheCertificateFileHandedIn) {
  Sandbox box;
  const std::string program =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  EXPECT_TRUE(HasTrustedSignature(program, Certs().caCert));
  EXPECT_FALSE(HasTrustedSignature(program, Certs().emptyFile));
  EXPECT_FALSE(HasTrustedSignature(program, box / "missing.pem"));
  EXPECT_FALSE(HasTrustedSignature(box / "missing.exe", Certs().caCert));
}

// --- The certificate table: one PKCS#7 entry, zero-padded to eight bytes.

// The SignedData of a table's first entry: its bytes after the 8-byte header.
std::string FirstEntryContent(const std::string& table) {
  const std::size_t length = static_cast<unsigned char>(table[0]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(table[1])) << 8 |
                             static_cast<std::size_t>(static_cast<unsigned char>(table[2])) << 16;
  return table.substr(8, length - 8);
}

// The signature with as many zero bytes after it as make the entry's length
// no multiple of eight, so that the entry needs padding.
std::string NeedingPadding(const std::string& signature) {
  return signature.size() % 8 == 0 ? signature + std::string(1, '\0') : signature;
}

struct TableCase {
  const char* name;
  std::string (*table)(const std::string& signed_);  // from the signed table
  SignatureCheck expected;
  bool osslsigncodeAgrees = true;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

using testing_support::CertificateEntry;

class CertificateTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(CertificateTable, HoldsExactlyOneSignatureEntry) {
  const TableCase& c = GetParam();
  Sandbox box;
  const std::string signed_ =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  const std::string image = ReadFile(signed_);
  const std::string program = box / "edited.exe";
  WriteFile(program, testing_support::WithCertificateTable(
                         image, c.table(testing_support::CertificateTable(image))));
  EXPECT_EQ(Verdict(program, Certs().caCert), platform::ToString(c.expected));
  if (c.osslsigncodeAgrees) ExpectOsslsigncodeAgrees(program, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateTable,
    ::testing::Values(
        TableCase{"as_signed", [](const std::string& t) { return t; }, SignatureCheck::kValid},
        TableCase{"zero_padding",
                  [](const std::string& t) {
                    return CertificateEntry(NeedingPadding(FirstEntryContent(t)));
                  },
                  SignatureCheck::kValid},
        // Some signers count the padding into the entry's length.
        TableCase{"length_counts_the_padding",
                  [](const std::string& t) {
                    const std::string content = FirstEntryContent(t);
                    return CertificateEntry(content + std::string((8 - content.size() % 8) % 8, '\0'));
                  },
                  SignatureCheck::kValid},
        TableCase{"second_entry_of_a_megabyte",
                  [](const std::string& t) {
                    return t + CertificateEntry(testing_support::RandomBytes(1 << 20));
                  },
                  SignatureCheck::kMalformed},
        TableCase{"second_entry_of_another_type",
                  [](const std::string& t) {
                    return t + CertificateEntry("certificate", 0x0200, 0x0001);
                  },
                  SignatureCheck::kMalformed},
        TableCase{"table_grown_past_the_entry",
                  [](const std::string& t) { return t + std::string(8, '\0'); },
                  SignatureCheck::kMalformed},
        // osslsigncode does not look at the padding.
        TableCase{"nonzero_padding",
                  [](const std::string& t) {
                    return CertificateEntry(NeedingPadding(FirstEntryContent(t)), 0x0200, 0x0002, 'X');
                  },
                  SignatureCheck::kMalformed, /*osslsigncodeAgrees=*/false},
        TableCase{"old_revision",
                  [](const std::string& t) { return CertificateEntry(FirstEntryContent(t), 0x0100); },
                  SignatureCheck::kMalformed},
        TableCase{"not_pkcs7",
                  [](const std::string& t) {
                    return CertificateEntry(FirstEntryContent(t), 0x0200, 0x0001);
                  },
                  SignatureCheck::kMalformed},
        TableCase{"empty_entry", [](const std::string&) { return CertificateEntry(""); },
                  SignatureCheck::kMalformed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
