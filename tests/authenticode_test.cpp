/*
 * Builds tiny PE files, signs them with the fixture certificates, damages or re-signs them as a
 * table row says, and compares the Authenticode check's verdict with the expected one. A row
 * supplies signer, trust and change, a Sandbox holds the files for that one test, and Verdict asks
 * the check through both of its entry points. The certificate table, timestamp and nested suites
 * also hold the verdict against osslsigncode, except in rows marked as a known difference. The
 * digest suite cuts the signature out of the file and gives it to a second parser, which must
 * reach the same answer. Changes to an image have to come after signing, since the signature must
 * cover the unchanged file.
 */
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "install/code_trust.h"
#include "platform/code_signature.h"
#include "platform/image_digest_algorithm.h"
#include "platform/linux/authenticode.h"
#include "platform/pe_layout.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/timestamp_server.h"

namespace {

using platform::SignatureCheck;
using testing_support::Certs;
using testing_support::CertPair;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

// The check's verdict, asked both ways the program can ask it; they must agree.
std::string Verdict(const std::string& program, const platform::TrustedCerts& trustedCerts,
                    const std::string& timestampCerts = std::string()) {
  // The stores own their certificates and only raw pointers from get() go to the check, so both
  // must stay in scope until it returns.
  platform::X509Store trusted = platform::LoadTrustedCertificates(trustedCerts);
  // Without a timestamp file the authorities are null rather than an empty store. Rows such as
  // rfc3161_after_expiry expect a timestamp to count in that case, with nothing but the CA handed
  // in.
  platform::X509Store authorities =
      timestampCerts.empty() ? nullptr
                             : platform::LoadTrustedCertificates(platform::TrustedCerts::File(timestampCerts));
  platform::FileImage image(program);
  // Verdicts are compared and returned as text, so a failing test prints the reason and not an
  // enumerator's number.
  const SignatureCheck check = platform::VerifyAuthenticode(image, trusted.get(), authorities.get());
  // The platform's check gives the same reason, not only the same verdict.
  EXPECT_EQ(platform::ToString(platform::CheckCodeSignature(program, trustedCerts, timestampCerts)),
            platform::ToString(check));
  return platform::ToString(check);
}

// `osslsigncode verify` accepts exactly what the check accepts. Its timestamp
// authorities are the trusted CA, or `timestampCerts` when named.
void ExpectOsslsigncodeAgrees(const std::string& program, SignatureCheck expected,
                              const std::string& timestampCerts = std::string()) {
  // The tool reports only an exit code, so just acceptance is compared: kUntrusted and kOutOfDate
  // both have to show up as nonzero. The CA is fixed to caCert, so this suits only programs whose
  // verdict was also taken with caCert as the trust.
  EXPECT_EQ(testing_support::OsslsigncodeVerify(program, Certs().caCert, timestampCerts) == 0,
            expected == SignatureCheck::kValid)
      << "osslsigncode disagrees";
}

// kNone leaves the file unsigned and never reaches PairFor. kPublisher has no case of its own
// there and is served by the default.
enum class Signer { kNone, kPublisher, kWebServer, kExpired, kStranger, kWeakKey, kSha1Signed, kRsa, kMd5Signed };
// The trusted certificates as a file, or as PEM text compiled into the
// program; kRsaCa is the RSA CA's file.
enum class Trust { kCa, kPublisherOnly, kCaText, kPublisherOnlyText, kRsaCa };
// One edit made to the finished file, after any signing. ApplyChange holds the exact bytes.
enum class Change { kNone, kCodeByte, kChecksum, kCutEnd, kAppend, kNotPe };

// One row of the first suite. Other tests also fill it in place to describe a program for
// MakeProgram, which reads only pe32Plus, signer and change; that is why they can leave the name
// blank and the expected verdict as {}.
struct SignatureCase {
  const char* name;
  bool pe32Plus;
  Signer signer;
  Trust trust;
  Change change;
  SignatureCheck expected;
};

// googletest finds this by argument-dependent lookup. Without it a failing case would be shown as
// the raw bytes of the struct, pointers included.
void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

// Returns a reference into the shared certificate set. A new Signer needs its own case here,
// because the default would quietly sign with the ordinary publisher and the row would test
// something else.
const CertPair& PairFor(Signer signer) {
  switch (signer) {
    case Signer::kWebServer: return Certs().webServer;
    case Signer::kExpired: return Certs().expired;
    case Signer::kStranger: return Certs().stranger;
    case Signer::kWeakKey: return Certs().weakKey;
    case Signer::kSha1Signed: return Certs().sha1Signed;
    case Signer::kRsa: return Certs().rsaSigner;
    case Signer::kMd5Signed: return Certs().md5Signed;
    default: return Certs().signer;
  }
}

// Edits the image in place at fixed offsets, so it fits only files laid out like those of
// MinimalPe. The two XORs change their byte whatever it held before, so neither edit can turn out
// to be a no-op.
void ApplyChange(std::string& image, Change change) {
  switch (change) {
    case Change::kNone: break;
    case Change::kCodeByte: image[0x202] ^= 0x01; break;
    // The optional header begins 24 bytes after the PE header (4 of signature, 20 of file header)
    // and its checksum lies 64 bytes further, in PE32 and PE32+ alike. With the PE header at 0x40
    // that is 64 + 24 + 64 = 152.
    case Change::kChecksum: image[0x40 + 24 + 64] ^= 0x55; break;  // not covered by the digest
    // The signature is at the end of a signed file, so this cuts into the certificate table and
    // not into the code; the row expects kMalformed and not kDigestMismatch. The image must have
    // at least 100 bytes.
    case Change::kCutEnd: image.resize(image.size() - 100); break;
    // The bytes lie outside the certificate table, whose recorded size stays as it was. The row
    // table_grown_past_the_entry covers the other case, where the table itself is made larger.
    case Change::kAppend: image += std::string(8, '\0'); break;
    // Throws the whole image away, so the signer of such a row has no influence.
    case Change::kNotPe: image = "#!/bin/sh\necho not a program\n"; break;
  }
}

// Builds the case's file in `box` and returns its path.
std::string MakeProgram(const Sandbox& box, const SignatureCase& c) {
  // The file names are fixed, so a second call with the same sandbox overwrites the first program.
  // A test that needs two programs at once takes two sandboxes.
  const std::string plain = box / "plain.exe";
  const std::string program = box / "program.exe";
  WriteFile(plain, testing_support::MinimalPe(c.pe32Plus));
  if (c.signer == Signer::kNone) {
    WriteFile(program, ReadFile(plain));
  } else if (!testing_support::SignFile(plain, program, PairFor(c.signer))) {
    // ASSERT macros return void and cannot be used in a function with a result. ADD_FAILURE marks
    // the test as failed and lets it run on, so a failed signing is reported here as well as
    // through the odd verdict that may follow.
    ADD_FAILURE() << "osslsigncode could not sign the fixture";
  }
  // The file is read back after signing, so the change meets a signature that was made for the
  // unchanged image. Done the other way round, the signature would cover the change and
  // code_byte_changed would pass.
  std::string image = ReadFile(program);
  ApplyChange(image, c.change);
  WriteFile(program, image);
  return program;
}

// The text variants read the same PEM files that the file variants name, so each pair of rows
// differs only in how the certificates are handed over.
platform::TrustedCerts TrustOf(Trust trust) {
  switch (trust) {
    case Trust::kCa: return platform::TrustedCerts::File(Certs().caCert);
    case Trust::kPublisherOnly: return platform::TrustedCerts::File(Certs().signer.cert);
    case Trust::kCaText: return platform::TrustedCerts::PemText(ReadFile(Certs().caCert));
    case Trust::kPublisherOnlyText: return platform::TrustedCerts::PemText(ReadFile(Certs().signer.cert));
    case Trust::kRsaCa: return platform::TrustedCerts::File(Certs().rsaCaCert);
  }
  // Each of the five enumerators returns above, so only a value outside the enumeration gets here.
  return {};
}

// Adds nothing of its own; it ties the rows to the TEST_P below. Those run as suite
// Cases/Authenticode, so the plain TESTs further down can use the name Authenticode without a
// clash of fixtures.
class Authenticode : public ::testing::TestWithParam<SignatureCase> {};

// The sandbox has to outlive Verdict, which reads the program from its path twice, once for each
// entry point.
TEST_P(Authenticode, AcceptsOnlyIntactProgramsOfTrustedSigners) {
  const SignatureCase& c = GetParam();
  Sandbox box;
  EXPECT_EQ(Verdict(MakeProgram(box, c), TrustOf(c.trust)), platform::ToString(c.expected));
}

// The last argument makes each row's name part of the test's name, so names must be unique and
// made of letters, digits and underscores. The pinned rows trust the signer's own certificate
// without its issuer: it has to serve as an anchor by itself and still turn away other publishers.
// Rows with a certificate from the RSA CA need kRsaCa, or they could fail for lack of trust before
// the property they are named after matters.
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
                      SignatureCheck::kNotPe},
        // OpenSSL's security level 2 for the whole chain.
        SignatureCase{"rsa_2048", false, Signer::kRsa, Trust::kRsaCa, Change::kNone, SignatureCheck::kValid},
        SignatureCase{"rsa_1024", false, Signer::kWeakKey, Trust::kCa, Change::kNone,
                      SignatureCheck::kWeakCertificate},
        SignatureCase{"certificate_signed_with_sha1", false, Signer::kSha1Signed, Trust::kCa, Change::kNone,
                      SignatureCheck::kWeakCertificate},
        SignatureCase{"certificate_signed_with_md5", false, Signer::kMd5Signed, Trust::kRsaCa, Change::kNone,
                      SignatureCheck::kWeakCertificate}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts the signed file at each possible length and asks only that no cut is accepted. The reason
// is left open, since it depends on what the cut removed: headers, code or signature.
TEST(Authenticode, EveryTruncationIsRefusedSafely) {
  Sandbox box;
  const std::string program =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  // The cuts are views of this one buffer with a smaller length, so no file is written for each,
  // and the string must not change while they are in use.
  const std::string image = ReadFile(program);
  platform::X509Store trusted = platform::LoadTrustedCertificates(TrustOf(Trust::kCa));
  // Runs from the empty image up to one byte short of the whole. ASSERT ends the test at the first
  // accepted cut, and the streamed size names it.
  for (std::size_t size = 0; size < image.size(); ++size) {
    const platform::MemoryImage cut(image.data(), size);
    ASSERT_NE(platform::VerifyAuthenticode(cut, trusted.get()), SignatureCheck::kValid) << size;
  }
  // The control for the loop: if the fixture itself were not valid, each cut would be refused
  // anyway and the loop would prove nothing.
  const platform::MemoryImage whole(image.data(), image.size());
  EXPECT_EQ(platform::VerifyAuthenticode(whole, trusted.get()), SignatureCheck::kValid);
}

// Takes one good and one damaged program and asks the tool and the check separately, with fixed
// expectations for each. Should both go wrong in the same way, comparing them with each other
// would not show it.
TEST(Authenticode, AgreesWithOsslsigncode) {
  Sandbox box;
  const std::string good =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  EXPECT_EQ(testing_support::OsslsigncodeVerify(good, Certs().caCert), 0);
  EXPECT_TRUE(platform::HasValidCodeSignature(good, TrustOf(Trust::kCa)));

  // A sandbox of its own, because MakeProgram would otherwise write over the good program.
  Sandbox other;
  const std::string changed =
      MakeProgram(other, {"", false, Signer::kPublisher, Trust::kCa, Change::kCodeByte, {}});
  EXPECT_NE(testing_support::OsslsigncodeVerify(changed, Certs().caCert), 0);
  EXPECT_FALSE(platform::HasValidCodeSignature(changed, TrustOf(Trust::kCa)));
}

// Asks the install step's own question, a plain yes or no, so a certificate source that cannot be
// used has to end as no. The program stays the same through the first block; only the certificates
// or the path vary.
TEST(Authenticode, TrustComesFromTheCertificatesHandedIn) {
  using platform::TrustedCerts;
  Sandbox box;
  const std::string program =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  EXPECT_TRUE(HasTrustedSignature(program, TrustedCerts::File(Certs().caCert), ""));
  EXPECT_TRUE(HasTrustedSignature(program, TrustedCerts::PemText(ReadFile(Certs().caCert)), ""));
  // A path is no certificate, and text is not a path.
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::PemText(Certs().caCert), ""));
  // The PEM contents are used as a path here, and no file has that name. It mirrors the line
  // above, where a path is passed off as PEM text.
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::File(ReadFile(Certs().caCert)), ""));
  // An empty file yields no certificates, so nothing can be trusted; it must not be taken as no
  // restriction.
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::File(Certs().emptyFile), ""));
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::PemText(ReadFile(Certs().emptyFile)), ""));
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::PemText(""), ""));
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::File(box / "missing.pem"), ""));
  EXPECT_FALSE(HasTrustedSignature(box / "missing.exe", TrustedCerts::File(Certs().caCert), ""));
  // Timestamp authorities vouch for times, not for publishers.
  EXPECT_FALSE(HasTrustedSignature(program, TrustedCerts::File(Certs().timestampCaCert), Certs().caCert));

  // The input already carries the publisher's signature, and since `nest` is not set the new one
  // has to replace it. Were the old one kept, the refusals below could not hold, because one
  // passing signature is enough for a file.
  const std::string lapsed = box / "lapsed.exe";
  testing_support::SignOptions options;
  // The option holds a pointer into the shared certificate set, so nothing has to be kept alive or
  // released here.
  options.rfc3161Authority = &Certs().ownTimestamper;
  options.time = testing_support::kPastSigningTime;
  ASSERT_TRUE(testing_support::SignFile(program, lapsed, Certs().lapsed, options));
  // The same file with three choices of authorities: it passes only while the CA behind its
  // timestamp is named. A path to a missing file must not make the timestamp count.
  EXPECT_TRUE(HasTrustedSignature(lapsed, TrustedCerts::File(Certs().caCert), Certs().timestampCaCert));
  EXPECT_FALSE(HasTrustedSignature(lapsed, TrustedCerts::File(Certs().caCert), ""));
  EXPECT_FALSE(HasTrustedSignature(lapsed, TrustedCerts::File(Certs().caCert), box / "missing.pem"));
}

// --- The certificate table: one PKCS#7 entry, zero-padded to eight bytes.

// The SignedData of a table's first entry: its bytes after the 8-byte header.
std::string FirstEntryContent(const std::string& table) {
  // The entry's length is little-endian. The casts to unsigned char keep bytes from 0x80 up from
  // being sign-extended into the higher ones. Only three of the four length bytes are read, which
  // is enough for entries below 16 MiB. Bytes 10 05 00 (hex) give 0x0510 = 1296.
  const std::size_t length = static_cast<unsigned char>(table[0]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(table[1])) << 8 |
                             static_cast<std::size_t>(static_cast<unsigned char>(table[2])) << 16;
  // The length counts the 8-byte header, so 1296 means 1288 bytes of content. Padding that the
  // length leaves out is dropped; padding it includes stays in the result. The table must hold at
  // least a whole header.
  return table.substr(8, length - 8);
}

// The signature with as many zero bytes after it as make the entry's length
// no multiple of eight, so that the entry needs padding.
std::string NeedingPadding(const std::string& signature) {
  // The entry's header is 8 bytes long, so the content alone decides the remainder: 1288 bytes
  // become 1289 and need 7 of padding, while 1290 stay as they are. The added zero comes after the
  // end of the DER structure and so does not alter the signature.
  return signature.size() % 8 == 0 ? signature + std::string(1, '\0') : signature;
}

// One edit of the certificate table. The edit is a plain function pointer, which the lambdas in
// the rows convert to only as long as they capture nothing. Rows that leave out the last field are
// compared with osslsigncode too.
struct TableCase {
  const char* name;
  std::string (*table)(const std::string& signed_);  // from the signed table
  SignatureCheck expected;
  bool osslsigncodeAgrees = true;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

using testing_support::CertificateEntry;

// Has the same name as the helper testing_support::CertificateTable, so the test body must qualify
// the call; unqualified, the name would mean this class.
class CertificateTable : public ::testing::TestWithParam<TableCase> {};

// Takes the table out of a properly signed file, lets the row rebuild it and puts it back.
// Authenticode's digest leaves out the certificate table and the directory entry that locates it,
// so these edits do not cause a digest mismatch and the verdict depends on the table alone.
TEST_P(CertificateTable, HoldsExactlyOneSignatureEntry) {
  const TableCase& c = GetParam();
  Sandbox box;
  const std::string signed_ =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  const std::string image = ReadFile(signed_);
  const std::string program = box / "edited.exe";
  WriteFile(program, testing_support::WithCertificateTable(
                         image, c.table(testing_support::CertificateTable(image))));
  EXPECT_EQ(Verdict(program, platform::TrustedCerts::File(Certs().caCert)), platform::ToString(c.expected));
  if (c.osslsigncodeAgrees) ExpectOsslsigncodeAgrees(program, c.expected);
}

// The first three rows show the accepted shapes: as signed, with padding outside the length, and
// with padding inside it. Each of the others spoils one property while keeping the original
// signature, apart from empty_entry, and must be kMalformed even where that signature is intact.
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
                    // The outer remainder handles content that needs no padding. 1290 bytes leave
                    // 2, so 8 - 2 = 6 zeros bring it to 1296; with 1296 bytes, 8 - 0 = 8 becomes 0
                    // and nothing is added.
                    return CertificateEntry(content + std::string((8 - content.size() % 8) % 8, '\0'));
                  },
                  SignatureCheck::kValid},
        TableCase{"second_entry_of_a_megabyte",
                  [](const std::string& t) {
                    // 1 << 20 is 1048576 random bytes. The first entry is untouched and would pass
                    // by itself, so the refusal has to come from there being a second one.
                    return t + CertificateEntry(testing_support::RandomBytes(1 << 20));
                  },
                  SignatureCheck::kMalformed},
        TableCase{"second_entry_of_another_type",
                  [](const std::string& t) {
                    // Only the type differs from that of the signature entry. A second entry may
                    // not be skipped just because it is of another kind.
                    return t + CertificateEntry("certificate", 0x0200, 0x0001);
                  },
                  SignatureCheck::kMalformed},
        TableCase{"table_grown_past_the_entry",
                  [](const std::string& t) { return t + std::string(8, '\0'); },
                  SignatureCheck::kMalformed},
        // osslsigncode does not look at the padding.
        TableCase{"nonzero_padding",
                  [](const std::string& t) {
                    // NeedingPadding ensures at least one padding byte. With a length that is
                    // already a multiple of eight no 'X' would be written, and the entry would be
                    // an ordinary valid one.
                    return CertificateEntry(NeedingPadding(FirstEntryContent(t)), 0x0200, 0x0002, 'X');
                  },
                  SignatureCheck::kMalformed, /*osslsigncodeAgrees=*/false},
        TableCase{"old_revision",
                  [](const std::string& t) { return CertificateEntry(FirstEntryContent(t), 0x0100); },
                  SignatureCheck::kMalformed},
        TableCase{"not_pkcs7",
                  [](const std::string& t) {
                    // The content is still the real signature and only the type field says
                    // otherwise, so this shows that the field is checked and not just whether the
                    // bytes parse.
                    return CertificateEntry(FirstEntryContent(t), 0x0200, 0x0001);
                  },
                  SignatureCheck::kMalformed},
        TableCase{"empty_entry", [](const std::string&) { return CertificateEntry(""); },
                  SignatureCheck::kMalformed}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Timestamps: a signature is judged at the time a trusted authority vouches for.

enum class Stamp {
  // The authority of a row is ignored with this value, though SignStamped still passes on the
  // row's time.
  kNone,
  kRfc3161,                  // made by osslsigncode itself
  kCountersignature,         // from a TimestampServer
  kRfc3161OfOther,           // a valid timestamp of another signature, moved over
  kCountersignatureOfOther,
};

// A row names its certificates through functions and not references, so setting up the rows does
// not call Certs(); that happens when a test calls signer() or authority().
struct TimestampCase {
  const char* name;
  const CertPair& (*signer)();
  Stamp stamp;
  const CertPair& (*authority)();
  // Seconds since the Unix epoch, used for the signing options and for the TimestampServer alike.
  long long time;
  bool ownAuthorities;  // ORVANE_TIMESTAMP_CERTS names the timestamp CA
  SignatureCheck expected;
  bool osslsigncodeAgrees = true;
};

void PrintTo(const TimestampCase& c, std::ostream* out) { *out << c.name; }

// These accessors exist so that the rows below have a function address for each certificate pair.
const CertPair& Lapsed() { return Certs().lapsed; }
const CertPair& Early() { return Certs().early; }
const CertPair& Publisher() { return Certs().signer; }
const CertPair& Timestamper() { return Certs().timestamper; }
const CertPair& LateTimestamper() { return Certs().lateTimestamper; }
const CertPair& StrangeTimestamper() { return Certs().strangeTimestamper; }
const CertPair& OwnTimestamper() { return Certs().ownTimestamper; }
const CertPair& SigningTimestamper() { return Certs().signingTimestamper; }
const CertPair& LaxTimestamper() { return Certs().laxTimestamper; }
const CertPair& WeakTimestamper() { return Certs().weakTimestamper; }

// Signs `in` into `out` with `signer`, stamped as `stamp` says.
bool SignStamped(const std::string& in, const std::string& out, const CertPair& signer, Stamp stamp,
                 const CertPair& authority, long long time) {
  // The time is set on every path, with or without a stamp. For the two OfOther kinds an ordinary,
  // matching timestamp is made here; the test moves it to another signature afterwards.
  testing_support::SignOptions options;
  options.time = time;
  if (stamp == Stamp::kRfc3161 || stamp == Stamp::kRfc3161OfOther) {
    options.rfc3161Authority = &authority;
    return testing_support::SignFile(in, out, signer, options);
  }
  if (stamp == Stamp::kCountersignature || stamp == Stamp::kCountersignatureOfOther) {
    // The server is a local of this block and lives until SignFile has returned, which covers the
    // time in which the signing needs its URL.
    testing_support::TimestampServer server(authority, time);
    options.timestampUrl = server.Url();
    return testing_support::SignFile(in, out, signer, options);
  }
  return testing_support::SignFile(in, out, signer, options);
}

using platform::Pkcs7;

// Parses the first table entry into an OpenSSL object that the returned Pkcs7 owns. The result is
// null if the content does not parse.
Pkcs7 SignatureOf(const std::string& image) {
  const std::string der = FirstEntryContent(testing_support::CertificateTable(image));
  // d2i_PKCS7 moves the pointer it is given past what it has read, so it gets a separate cursor.
  // The parsed object keeps its own copies, and `der` may go at the end of the function.
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  return Pkcs7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
}

// `image` signed again, without a timestamp, carrying the timestamp of
// `stamped` and the certificates that come with it: a timestamp that is
// valid in itself but was made for another signature value.
std::string WithTimestampOf(const std::string& image, const std::string& stamped) {
  Pkcs7 target = SignatureOf(image);
  Pkcs7 source = SignatureOf(stamped);
  // Both signer infos are borrowed from their PKCS7 objects and must not be freed or used after
  // `target` and `source`. Index 0 is enough because each file here was signed once.
  PKCS7_SIGNER_INFO* to = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(target.get()), 0);
  PKCS7_SIGNER_INFO* from = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(source.get()), 0);
  // Unauthenticated attributes are not covered by the signer's signature, so they can be added
  // without breaking it. The add1 call stores a copy and creates the list if `to` has none yet;
  // `source` keeps its own. A source without attributes leaves the loop unused.
  for (int i = 0; i < X509at_get_attr_count(from->unauth_attr); ++i) {
    X509at_add1_attr(&to->unauth_attr, X509at_get_attr(from->unauth_attr, i));
  }
  // The timestamp's signer has to be found among the certificates in the file, so these move
  // along. PKCS7_add_certificate takes its own reference, and both objects can be released
  // independently.
  for (int i = 0; i < sk_X509_num(source->d.sign->cert); ++i) {
    PKCS7_add_certificate(target.get(), sk_X509_value(source->d.sign->cert, i));
  }
  // A null pointer makes i2d_PKCS7 allocate the buffer itself. The bytes are copied into a string
  // before OPENSSL_free returns it.
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(target.get(), &der);
  const std::string signature(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return testing_support::WithCertificateTable(image, CertificateEntry(signature));
}

// The fixture has no state; a row decides who signs, who stamps, when, and which authorities are
// named.
class Timestamps : public ::testing::TestWithParam<TimestampCase> {};

// Signs a fresh program as the row says and, for the OfOther kinds, moves the timestamp over to a
// second signature before judging. The check and osslsigncode receive the same authorities.
TEST_P(Timestamps, JudgeTheSignerAtTheTimeATrustedAuthorityVouchesFor) {
  const TimestampCase& c = GetParam();
  Sandbox box;
  const std::string plain = box / "plain.exe";
  const std::string program = box / "program.exe";
  WriteFile(plain, testing_support::MinimalPe());
  ASSERT_TRUE(SignStamped(plain, program, c.signer(), c.stamp, c.authority(), c.time));
  if (c.stamp == Stamp::kRfc3161OfOther || c.stamp == Stamp::kCountersignatureOfOther) {
    // For these rows `program` has only been the donor so far. The second file has the same image,
    // signer and time, so what is wrong with the result is that its timestamp belongs to another
    // signature.
    const std::string unstamped = box / "unstamped.exe";
    ASSERT_TRUE(SignStamped(plain, unstamped, c.signer(), Stamp::kNone, c.authority(), c.time));
    // Both files are read in full before WriteFile runs, so `program` can be source and
    // destination at once.
    WriteFile(program, WithTimestampOf(ReadFile(unstamped), ReadFile(program)));
  }
  // An empty string tells both checks that no separate authorities are named.
  const std::string authorities = c.ownAuthorities ? Certs().timestampCaCert : std::string();
  EXPECT_EQ(Verdict(program, platform::TrustedCerts::File(Certs().caCert), authorities), platform::ToString(c.expected));
  if (c.osslsigncodeAgrees) ExpectOsslsigncodeAgrees(program, c.expected, authorities);
}

constexpr long long kPast = testing_support::kPastSigningTime;
constexpr long long kBeforeLapsed = 1559347200;  // 2019-06-01, before `lapsed` was valid
// 20 * 86400 = 1728000 seconds ahead of program start. It has to be computed at run time, since a
// fixed date would one day stop being in the future.
const long long kInTwentyDays = std::time(nullptr) + 20 * 86400;  // when `early` is valid

// Each refusal here is kOutOfDate, never a verdict about the timestamp itself: one that does not
// count is ignored and the signer is judged at the present time. That is why the same untrusted
// authority gives kValid for Publisher, whose certificate is still good, and kOutOfDate for
// Lapsed. Most rows differ in one point from rfc3161_after_expiry or
// countersignature_after_expiry, which are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, Timestamps,
    ::testing::Values(
        TimestampCase{"rfc3161_after_expiry", Lapsed, Stamp::kRfc3161, Timestamper, kPast, false,
                      SignatureCheck::kValid},
        TimestampCase{"countersignature_after_expiry", Lapsed, Stamp::kCountersignature,
                      Timestamper, kPast, false, SignatureCheck::kValid},
        TimestampCase{"no_timestamp_after_expiry", Lapsed, Stamp::kNone, Timestamper, kPast, false,
                      SignatureCheck::kOutOfDate},
        TimestampCase{"authority_from_timestamp_certs", Lapsed, Stamp::kRfc3161, OwnTimestamper,
                      kPast, true, SignatureCheck::kValid},
        TimestampCase{"authority_of_timestamp_certs_not_named", Lapsed, Stamp::kRfc3161,
                      OwnTimestamper, kPast, false, SignatureCheck::kOutOfDate},
        TimestampCase{"untrusted_authority_after_expiry", Lapsed, Stamp::kRfc3161,
                      StrangeTimestamper, kPast, false, SignatureCheck::kOutOfDate},
        TimestampCase{"untrusted_countersigner_after_expiry", Lapsed, Stamp::kCountersignature,
                      StrangeTimestamper, kPast, false, SignatureCheck::kOutOfDate},
        TimestampCase{"untrusted_authority_judged_now", Publisher, Stamp::kRfc3161,
                      StrangeTimestamper, 0, false, SignatureCheck::kValid},
        // Valid then and issued by the trusted CA, but for code signing only.
        TimestampCase{"authority_not_for_time_stamping", Lapsed, Stamp::kCountersignature, Lapsed,
                      kPast, false, SignatureCheck::kOutOfDate},
        TimestampCase{"authority_not_yet_valid_then", Lapsed, Stamp::kRfc3161, LateTimestamper,
                      kPast, false, SignatureCheck::kOutOfDate},
        TimestampCase{"stamped_before_the_certificate", Lapsed, Stamp::kRfc3161, Timestamper,
                      kBeforeLapsed, false, SignatureCheck::kOutOfDate},
        // No signature can have been made at a time still to come; osslsigncode
        // takes the authority's word for it.
        TimestampCase{"stamped_in_the_future", Early, Stamp::kRfc3161, Timestamper, kInTwentyDays,
                      false, SignatureCheck::kOutOfDate, /*osslsigncodeAgrees=*/false},
        TimestampCase{"rfc3161_of_another_signature", Lapsed, Stamp::kRfc3161OfOther, Timestamper,
                      kPast, false, SignatureCheck::kOutOfDate},
        TimestampCase{"countersignature_of_another_signature", Lapsed,
                      Stamp::kCountersignatureOfOther, Timestamper, kPast, false,
                      SignatureCheck::kOutOfDate},
        // A certificate for code signing and time stamping both would sign
        // for ever, stamping its own signatures inside its old validity.
        // osslsigncode and openssl ts refuse to make RFC 3161 tokens with the
        // authorities below; the countersignature takes the same check.
        TimestampCase{"countersigned_by_the_signer_itself", SigningTimestamper, Stamp::kCountersignature,
                      SigningTimestamper, kPast, false, SignatureCheck::kOutOfDate, /*osslsigncodeAgrees=*/false},
        // RFC 3161 wants the authority's usage critical.
        TimestampCase{"authority_usage_not_critical", Lapsed, Stamp::kCountersignature, LaxTimestamper, kPast,
                      false, SignatureCheck::kOutOfDate, /*osslsigncodeAgrees=*/false},
        // A weak key vouches for no time either.
        TimestampCase{"countersigned_by_a_weak_authority", Lapsed, Stamp::kCountersignature, WeakTimestamper, kPast,
                      false, SignatureCheck::kOutOfDate, /*osslsigncodeAgrees=*/false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Nested signatures: the file passes when any one of its signatures does.

struct NestedCase {
  const char* name;
  const CertPair& (*outer)();
  const CertPair& (*inner)();
  // Only kRfc3161 is acted on by the test; with any other value the inner signature goes without a
  // timestamp.
  Stamp innerStamp;
  // Made after both signatures, so it breaks the image digest of both.
  Change change;
  SignatureCheck expected;
};

void PrintTo(const NestedCase& c, std::ostream* out) { *out << c.name; }

const CertPair& Stranger() { return Certs().stranger; }
const CertPair& Expired() { return Certs().expired; }
const CertPair& WebServer() { return Certs().webServer; }

class NestedSignatures : public ::testing::TestWithParam<NestedCase> {};

// Signs twice, the second time into the first signature, and then applies the row's change to the
// doubly signed file.
TEST_P(NestedSignatures, PassWhenAnyOneSignaturePasses) {
  const NestedCase& c = GetParam();
  Sandbox box;
  const std::string plain = box / "plain.exe";
  const std::string outer = box / "outer.exe";
  const std::string program = box / "program.exe";
  WriteFile(plain, testing_support::MinimalPe());
  ASSERT_TRUE(testing_support::SignFile(plain, outer, c.outer()));
  testing_support::SignOptions options;
  // Keeps the outer signature and adds the new one inside it. Without this the second signing
  // would replace the first, and the rows would test only the inner signer.
  options.nest = true;
  if (c.innerStamp == Stamp::kRfc3161) {
    options.rfc3161Authority = &Certs().timestamper;
    options.time = kPast;
  }
  ASSERT_TRUE(testing_support::SignFile(outer, program, c.inner(), options));
  std::string image = ReadFile(program);
  ApplyChange(image, c.change);
  WriteFile(program, image);
  EXPECT_EQ(Verdict(program, platform::TrustedCerts::File(Certs().caCert)), platform::ToString(c.expected));
  ExpectOsslsigncodeAgrees(program, c.expected);
}

// When no signature passes, the outer one's reason is reported: Stranger around Expired gives
// kUntrusted, and Expired around WebServer gives kOutOfDate, not kNotForCodeSigning. The last row
// shows that a digest mismatch comes ahead of the outer signer's lack of trust.
INSTANTIATE_TEST_SUITE_P(
    Cases, NestedSignatures,
    ::testing::Values(
        NestedCase{"outer_untrusted_inner_passes", Stranger, Publisher, Stamp::kNone, Change::kNone,
                   SignatureCheck::kValid},
        NestedCase{"outer_expired_inner_passes", Expired, Publisher, Stamp::kNone, Change::kNone,
                   SignatureCheck::kValid},
        NestedCase{"outer_passes_inner_untrusted", Publisher, Stranger, Stamp::kNone, Change::kNone,
                   SignatureCheck::kValid},
        NestedCase{"inner_timestamped_after_expiry", Stranger, Lapsed, Stamp::kRfc3161,
                   Change::kNone, SignatureCheck::kValid},
        NestedCase{"both_fail", Stranger, Expired, Stamp::kNone, Change::kNone,
                   SignatureCheck::kUntrusted},
        NestedCase{"inner_not_for_code_signing", Expired, WebServer, Stamp::kNone, Change::kNone,
                   SignatureCheck::kOutOfDate},
        NestedCase{"image_changed", Stranger, Publisher, Stamp::kNone, Change::kCodeByte,
                   SignatureCheck::kDigestMismatch}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The image digest's algorithm: SHA-256 and stronger. The Windows back
// end reads it with its own DER walk, as the system's check takes SHA-1;
// both must give the same verdict on the same signature.

// The certificate table entry's SignedData of a signed `program`.
std::string SignatureBytes(const std::string& program) {
  // Finds the signature through the PE layout reader and not by parsing the table again. Anything
  // but a signed file, or a read that fails, gives an empty string, so callers must assert that
  // the result is not empty. Padding counted into the entry's length is still at its end.
  const platform::FileImage image(program);
  platform::PeLayout layout;
  if (platform::ReadPeLayout(image, layout) != platform::PeParse::kSigned) return std::string();
  std::string bytes(static_cast<std::size_t>(layout.signatureLength), '\0');
  if (!image.ReadAt(layout.signatureOffset, bytes.data(), bytes.size())) return std::string();
  return bytes;
}

// Sees just the signature's bytes, with no image and no certificates. kValid therefore means only
// that the named digest algorithm is acceptable and says nothing about trust.
SignatureCheck WindowsDigestRule(const std::string& signature) {
  return platform::CheckImageDigestAlgorithm(reinterpret_cast<const unsigned char*>(signature.data()),
                                             signature.size());
}

struct DigestCase {
  // Serves both as the signing option and as the test's name, so it may contain only characters
  // that googletest allows in names.
  const char* algorithm;  // osslsigncode -h
  SignatureCheck expected;
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.algorithm; }

class ImageDigestAlgorithm : public ::testing::TestWithParam<DigestCase> {};

// Signs with one digest algorithm per row and asks both implementations about the same file: the
// full check through Verdict and the separate DER walk through WindowsDigestRule.
TEST_P(ImageDigestAlgorithm, OnlySha2PassesOnBothBackEnds) {
  const DigestCase& c = GetParam();
  Sandbox box;
  const std::string plain = box / "plain.exe";
  const std::string program = box / "program.exe";
  WriteFile(plain, testing_support::MinimalPe());
  testing_support::SignOptions options;
  options.digest = c.algorithm;
  // An RSA signer: OpenSSL signs nothing with ECDSA over MD5.
  ASSERT_TRUE(testing_support::SignFile(plain, program, Certs().rsaSigner, options));
  // The signer's chain ends at the RSA CA, so that is the trust needed here; with caCert the
  // accepted digests would fail as well.
  EXPECT_EQ(Verdict(program, platform::TrustedCerts::File(Certs().rsaCaCert)), platform::ToString(c.expected));
  const std::string signature = SignatureBytes(program);
  ASSERT_FALSE(signature.empty());
  EXPECT_EQ(platform::ToString(WindowsDigestRule(signature)), platform::ToString(c.expected));
}

// The weak digests must give kUnsupportedDigest and not a mismatch, which shows that the algorithm
// is judged by itself even though the signature fits the file.
INSTANTIATE_TEST_SUITE_P(Algorithms, ImageDigestAlgorithm,
                         ::testing::Values(DigestCase{"sha1", SignatureCheck::kUnsupportedDigest},
                                           DigestCase{"md5", SignatureCheck::kUnsupportedDigest},
                                           DigestCase{"sha256", SignatureCheck::kValid},
                                           DigestCase{"sha384", SignatureCheck::kValid},
                                           DigestCase{"sha512", SignatureCheck::kValid}),
                         [](const auto& info) { return std::string(info.param.algorithm); });

// Calls the DER walk directly with ever longer pieces of a good signature. It is stricter than the
// truncation test for whole files: the reason must be kMalformed at each length.
TEST(ImageDigestAlgorithm, EveryTruncationOfTheSignatureIsMalformed) {
  Sandbox box;
  const std::string program =
      MakeProgram(box, {"", false, Signer::kPublisher, Trust::kCa, Change::kNone, {}});
  const std::string signature = SignatureBytes(program);
  ASSERT_FALSE(signature.empty());
  // Ensures that the uncut signature is accepted, so the failures in the loop come from cutting.
  ASSERT_EQ(WindowsDigestRule(signature), SignatureCheck::kValid);
  // The ContentInfo's length covers everything the walk reads, so each cut
  // before its end must fail, however far the walk got.
  std::size_t whole = signature.size();
  while (whole > 0 && signature[whole - 1] == '\0') --whole;
  // Trailing zeros may be padding, and a cut within them would leave the structure whole, so they
  // are taken off first. A signature of 1290 bytes padded to 1296 is tried at sizes 0 to 1289.
  // Should the signature itself end in zeros, a few lengths are merely left out.
  for (std::size_t size = 0; size < whole; ++size) {
    ASSERT_EQ(WindowsDigestRule(signature.substr(0, size)), SignatureCheck::kMalformed) << size;
  }
}

}  // namespace
