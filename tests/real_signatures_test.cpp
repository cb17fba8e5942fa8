// Signatures made by real signing services, not by osslsigncode: Microsoft's
// on shim (with an RFC 3161 timestamp token from Microsoft's authority) and
// Debian's on fwupd (made with sbsign). The certificates they chain to are
// taken from the signatures themselves, since the tests have no others.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "platform/image_reader.h"
#include "platform/linux/asn1_values.h"
#include "platform/linux/authenticode.h"
#include "platform/linux/openssl_handles.h"
#include "platform/linux/timestamp.h"
#include "platform/pe_layout.h"
#include "tests/support/debian_signed.h"
#include "tests/support/sandbox.h"

namespace {

using platform::SignatureCheck;
using testing_support::ReadFile;

#define SKIP_WITHOUT_PACKAGES()                                                       \
  if (!testing_support::DebianSignedPrograms().unavailable.empty()) {                 \
    GTEST_SKIP() << testing_support::DebianSignedPrograms().unavailable;              \
  }

std::uint32_t Get32(const std::string& image, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(image[at + i])} << (8 * i);
  return value;
}
void Put32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

// Where the certificate-table entry of a PE32 or PE32+ image's headers is.
std::size_t CertEntryOffset(const std::string& image) {
  const std::size_t optional = Get32(image, 0x3c) + 24;
  const bool pe32Plus = image[optional] == 0x0b && image[optional + 1] == 0x02;
  return optional + (pe32Plus ? 112 : 96) + 4 * 8;
}

// The SignedData of each entry of the image's certificate table.
std::vector<std::string> TableEntries(const std::string& image) {
  const std::size_t entry = CertEntryOffset(image);
  std::size_t at = Get32(image, entry);
  const std::size_t end = at + Get32(image, entry + 4);
  std::vector<std::string> signatures;
  while (at + 8 <= end) {
    const std::uint32_t length = Get32(image, at);
    if (length < 8) break;
    signatures.push_back(image.substr(at + 8, length - 8));
    at += (length + 7) & ~std::size_t{7};
  }
  return signatures;
}

// The image with the first signature of its table alone.
std::string WithFirstSignatureOnly(std::string image) {
  const std::size_t entry = CertEntryOffset(image);
  const std::string first = TableEntries(image).front();
  image.resize(Get32(image, entry));
  const std::size_t length = first.size() + 8;
  const std::size_t padded = (length + 7) & ~std::size_t{7};
  std::string table(8, '\0');
  Put32(table, 0, static_cast<std::uint32_t>(length));
  table[4] = 0x00;
  table[5] = 0x02;
  table[6] = 0x02;
  table += first + std::string(padded - length, '\0');
  Put32(image, entry + 4, static_cast<std::uint32_t>(padded));
  return image + table;
}

platform::Pkcs7 ParsePkcs7(const std::string& der) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  return platform::Pkcs7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
}

PKCS7_SIGNER_INFO* OnlySigner(PKCS7* p7) { return sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0); }

// A store of the certificates in `certs` that `leaf` is not.
platform::X509Store StoreOf(STACK_OF(X509) * certs, const X509* leaf) {
  platform::X509Store store(X509_STORE_new());
  for (int i = 0; i < sk_X509_num(certs); ++i) {
    X509* cert = sk_X509_value(certs, i);
    if (leaf == nullptr || X509_cmp(cert, leaf) != 0) X509_STORE_add_cert(store.get(), cert);
  }
  return store;
}

struct CertStackFree {
  void operator()(STACK_OF(X509) * certs) const { sk_X509_pop_free(certs, X509_free); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;

// The certificates the RFC 3161 token among the signer's unsigned attributes
// carries; null when it has none.
CertStack TimestampTokenCerts(PKCS7_SIGNER_INFO* signer) {
  for (const ASN1_TYPE* value : platform::AttributeValues(signer->unauth_attr, platform::kRfc3161TimestampOid)) {
    const std::optional<platform::DerBytes> der = platform::SequenceDer(value);
    if (!der) continue;
    const unsigned char* cursor = der->data;
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &cursor, der->length);
    if (cms == nullptr) continue;
    CertStack certs(CMS_get1_certs(cms));
    CMS_ContentInfo_free(cms);
    return certs;
  }
  return nullptr;
}

X509* SignerCert(PKCS7* p7) {
  PKCS7_SIGNER_INFO* signer = OnlySigner(p7);
  return X509_find_by_issuer_and_serial(p7->d.sign->cert, signer->issuer_and_serial->issuer,
                                        signer->issuer_and_serial->serial);
}

std::time_t NotAfter(X509* cert) { return *platform::SecondsSinceEpoch(X509_get0_notAfter(cert)); }
std::time_t NotBefore(X509* cert) { return *platform::SecondsSinceEpoch(X509_get0_notBefore(cert)); }

// The verdict as text, so that a failure says which.
std::string Verify(const std::string& image, X509_STORE* trusted, X509_STORE* timestampAuthorities) {
  const platform::MemoryImage memory(image.data(), image.size());
  return platform::ToString(platform::VerifyAuthenticode(memory, trusted, timestampAuthorities));
}

std::string Text(SignatureCheck check) { return platform::ToString(check); }

// Microsoft's timestamp token is decoded: it states a time inside the
// signer's validity, vouched for by an authority that passes every rule.
TEST(RealSignatures, ShimsTimestampTokenStatesWhenItWasSigned) {
  SKIP_WITHOUT_PACKAGES();
  const std::string image = ReadFile(testing_support::DebianSignedPrograms().shim);
  platform::Pkcs7 signature = ParsePkcs7(TableEntries(image).front());
  ASSERT_NE(signature, nullptr);
  X509* leaf = SignerCert(signature.get());
  ASSERT_NE(leaf, nullptr);
  CertStack token = TimestampTokenCerts(OnlySigner(signature.get()));
  ASSERT_NE(token, nullptr);
  platform::X509Store codeAnchors = StoreOf(signature->d.sign->cert, leaf);
  platform::X509Store authorities = StoreOf(token.get(), nullptr);

  const std::optional<std::time_t> time =
      platform::TimestampedTime(OnlySigner(signature.get()), signature->d.sign->cert, codeAnchors.get(),
                                authorities.get(), std::time(nullptr));
  ASSERT_TRUE(time.has_value()) << "the token was not taken";
  EXPECT_GE(*time, NotBefore(leaf));
  EXPECT_LE(*time, NotAfter(leaf));
  // Without its authority the token vouches for nothing.
  EXPECT_FALSE(platform::TimestampedTime(OnlySigner(signature.get()), signature->d.sign->cert, codeAnchors.get(),
                                         nullptr, std::time(nullptr))
                   .has_value());
}

// Microsoft's first signature alone passes, judged at the time of its token
// (its certificate's year of validity ends in June 2026); without the
// authority it is judged now.
TEST(RealSignatures, ShimsFirstSignaturePassesAtItsTimestamp) {
  SKIP_WITHOUT_PACKAGES();
  const std::string image = WithFirstSignatureOnly(ReadFile(testing_support::DebianSignedPrograms().shim));
  platform::Pkcs7 signature = ParsePkcs7(TableEntries(image).front());
  X509* leaf = SignerCert(signature.get());
  CertStack token = TimestampTokenCerts(OnlySigner(signature.get()));
  ASSERT_NE(token, nullptr);
  platform::X509Store codeAnchors = StoreOf(signature->d.sign->cert, leaf);
  platform::X509Store authorities = StoreOf(token.get(), nullptr);

  EXPECT_EQ((Verify(image, codeAnchors.get(), authorities.get())),
            Text(SignatureCheck::kValid));
  const bool expired = std::time(nullptr) > NotAfter(leaf);
  EXPECT_EQ((Verify(image, codeAnchors.get(), nullptr)),
            Text(expired ? SignatureCheck::kOutOfDate : SignatureCheck::kValid));
  // A changed byte of code still fails, timestamp or not.
  std::string changed = image;
  changed[0x1000] ^= 0x01;
  EXPECT_EQ((Verify(changed, codeAnchors.get(), authorities.get())),
            Text(SignatureCheck::kDigestMismatch));
}

// Shim as shipped carries a second signature as a second entry of the
// table, as UEFI firmware reads it; Authenticode allows one entry (what
// follows it is not signed by the first), so it is refused, as osslsigncode
// refuses it too.
TEST(RealSignatures, ShimWithTwoTableEntriesIsRefused) {
  SKIP_WITHOUT_PACKAGES();
  const std::string image = ReadFile(testing_support::DebianSignedPrograms().shim);
  ASSERT_EQ(TableEntries(image).size(), 2u);
  platform::PeLayout layout;
  const platform::MemoryImage memory(image.data(), image.size());
  EXPECT_EQ(platform::ReadPeLayout(memory, layout), platform::PeParse::kMalformed);
}

// sbsign's signature on Debian's fwupd, trusted by its own certificate.
TEST(RealSignatures, FwupdSignedByDebianPasses) {
  SKIP_WITHOUT_PACKAGES();
  const std::string image = ReadFile(testing_support::DebianSignedPrograms().fwupd);
  ASSERT_EQ(TableEntries(image).size(), 1u);
  platform::Pkcs7 signature = ParsePkcs7(TableEntries(image).front());
  ASSERT_NE(signature, nullptr);
  platform::X509Store anchors = StoreOf(signature->d.sign->cert, nullptr);
  EXPECT_EQ((Verify(image, anchors.get(), nullptr)), Text(SignatureCheck::kValid));
  std::string changed = image;
  changed[0x1000] ^= 0x01;
  EXPECT_EQ((Verify(changed, anchors.get(), nullptr)),
            Text(SignatureCheck::kDigestMismatch));
}

}  // namespace
