#include "platform/linux/authenticode.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "platform/linux/asn1_values.h"
#include "platform/linux/certificate_chain.h"
#include "platform/pe_layout.h"
#include "platform/linux/signer_info.h"
#include "platform/linux/timestamp.h"

namespace platform {
namespace {

// One DER element inside [*cursor, end): advances *cursor past its header and
// gives its content length. Indefinite lengths are not DER and are refused.
bool EnterElement(const unsigned char** cursor, const unsigned char* end, int wantedTag,
                  long& contentLength) {
  int tag = 0;
  int cls = 0;
  const int flags = ASN1_get_object(cursor, &contentLength, &tag, &cls, end - *cursor);
  return (flags & 0x80) == 0 && (flags & 0x01) == 0 && tag == wantedTag &&
         cls == V_ASN1_UNIVERSAL;
}

// What SpcIndirectDataContent says about the image.
struct IndirectData {
  const unsigned char* content = nullptr;  // the signed bytes: the SEQUENCE's content
  long contentLength = 0;
  X509Sig digestInfo;
};

// SpcIndirectDataContent ::= SEQUENCE { data SpcAttributeTypeAndOptionalValue,
//                                       messageDigest DigestInfo }
bool ParseIndirectData(PKCS7* p7, IndirectData& out) {
  PKCS7* inner = p7->d.sign->contents;
  if (inner == nullptr || !IsOid(inner->type, kSpcIndirectDataOid) || inner->d.other == nullptr ||
      inner->d.other->type != V_ASN1_SEQUENCE || inner->d.other->value.sequence == nullptr) {
    return false;
  }
  const ASN1_STRING* der = inner->d.other->value.sequence;
  const unsigned char* cursor = ASN1_STRING_get0_data(der);
  const unsigned char* end = cursor + ASN1_STRING_length(der);
  long length = 0;
  if (!EnterElement(&cursor, end, V_ASN1_SEQUENCE, length) || cursor + length != end) return false;
  out.content = cursor;
  out.contentLength = length;

  const unsigned char* attribute = cursor;
  long attributeLength = 0;
  if (!EnterElement(&attribute, end, V_ASN1_SEQUENCE, attributeLength)) return false;
  const unsigned char* afterAttribute = attribute + attributeLength;
  const unsigned char* oidCursor = attribute;
  Asn1Object type(d2i_ASN1_OBJECT(nullptr, &oidCursor, attributeLength));
  // The type names what is hashed, a PE image; the digest below decides.
  if (type == nullptr || (!IsOid(type.get(), kSpcPeImageDataOid) && !IsOid(type.get(), kSbsignPeImageDataOid))) {
    return false;
  }

  const unsigned char* digestCursor = afterAttribute;
  out.digestInfo.reset(d2i_X509_SIG(nullptr, &digestCursor, end - afterAttribute));
  return out.digestInfo != nullptr && digestCursor == end;
}

bool HashRange(const ImageReader& image, EVP_MD_CTX* ctx, std::uint64_t from, std::uint64_t to) {
  std::vector<unsigned char> buffer(1 << 16);
  while (from < to) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - from));
    if (!image.ReadAt(from, buffer.data(), chunk) || EVP_DigestUpdate(ctx, buffer.data(), chunk) != 1) {
      return false;
    }
    from += chunk;
  }
  return true;
}

// The image digest in each algorithm the signatures ask for, made once: a
// large installer with two signatures of the same algorithm is read once.
class ImageDigests {
 public:
  ImageDigests(const ImageReader& image, const PeLayout& layout) : image_(image), layout_(layout) {}

  // Null when the image cannot be read.
  const std::vector<unsigned char>* Of(const EVP_MD* md) {
    const auto made = made_.find(EVP_MD_get_type(md));
    if (made != made_.end()) return &made->second;
    std::vector<unsigned char> digest;
    if (!Make(md, digest)) return nullptr;
    return &(made_[EVP_MD_get_type(md)] = std::move(digest));
  }

 private:
  // Everything before the certificate table except the checksum and the
  // table's own directory entry, which signing changes.
  bool Make(const EVP_MD* md, std::vector<unsigned char>& digest) const {
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned int length = 0;
    digest.resize(EVP_MAX_MD_SIZE);
    if (ctx == nullptr || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        !HashRange(image_, ctx.get(), 0, layout_.checksumOffset) ||
        !HashRange(image_, ctx.get(), layout_.checksumOffset + 4, layout_.certEntryOffset) ||
        !HashRange(image_, ctx.get(), layout_.certEntryOffset + 8, layout_.certTableOffset) ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
      return false;
    }
    digest.resize(length);
    return true;
  }

  const ImageReader& image_;
  const PeLayout& layout_;
  std::map<int, std::vector<unsigned char>> made_;
};

// The one SignerInfo of a SignedData; null when there is not exactly one.
const PKCS7_SIGNER_INFO* OnlySigner(PKCS7* p7) {
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
  return sk_PKCS7_SIGNER_INFO_num(signers) == 1 ? sk_PKCS7_SIGNER_INFO_value(signers, 0) : nullptr;
}

struct Anchors {
  X509_STORE* trusted;
  X509_STORE* timestampAuthorities;
  std::time_t now;
};

// One signature by itself, nested ones aside.
SignatureCheck CheckSignature(PKCS7* p7, ImageDigests& digests, const Anchors& anchors) {
  if (!PKCS7_type_is_signed(p7) || p7->d.sign == nullptr) return SignatureCheck::kMalformed;
  IndirectData indirect;
  if (!ParseIndirectData(p7, indirect)) return SignatureCheck::kMalformed;
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_OCTET_STRING* expected = nullptr;
  X509_SIG_get0(indirect.digestInfo.get(), &algorithm, &expected);
  const EVP_MD* md = AcceptedDigest(algorithm);
  if (md == nullptr) return SignatureCheck::kUnsupportedDigest;
  const std::vector<unsigned char>* digest = digests.Of(md);
  if (digest == nullptr) return SignatureCheck::kMalformed;
  if (expected == nullptr || static_cast<std::size_t>(ASN1_STRING_length(expected)) != digest->size() ||
      std::memcmp(ASN1_STRING_get0_data(expected), digest->data(), digest->size()) != 0) {
    return SignatureCheck::kDigestMismatch;
  }

  if (anchors.trusted == nullptr) return SignatureCheck::kUntrusted;
  const PKCS7_SIGNER_INFO* signer = OnlySigner(p7);
  STACK_OF(X509)* certs = p7->d.sign->cert;
  X509* cert = FindSignerCertificate(signer, certs);
  if (!SignerInfoSigns(signer, cert, indirect.content, static_cast<std::size_t>(indirect.contentLength),
                       kSpcIndirectDataOid)) {
    return SignatureCheck::kBadSignature;
  }
  // A trusted timestamp shows the signature was made while the certificate
  // was valid, so the publisher's files keep passing after it expires.
  const std::time_t at =
      TimestampedTime(signer, certs, anchors.trusted, anchors.timestampAuthorities, anchors.now)
          .value_or(anchors.now);
  return FromChain(CheckChain(cert, certs, anchors.trusted, at, CertificateUse::kCodeSigning));
}

// The signatures nested in the first one's signer, as dual-signed files carry
// them (typically a second digest algorithm). Deeper nesting is not looked at.
bool AnyNestedPasses(PKCS7* p7, ImageDigests& digests, const Anchors& anchors) {
  if (!PKCS7_type_is_signed(p7) || p7->d.sign == nullptr) return false;
  const PKCS7_SIGNER_INFO* signer = OnlySigner(p7);
  if (signer == nullptr) return false;
  for (const ASN1_TYPE* value : AttributeValues(signer->unauth_attr, kNestedSignatureOid)) {
    const std::optional<DerBytes> der = SequenceDer(value);
    if (!der) continue;
    const unsigned char* cursor = der->data;
    Pkcs7 nested(d2i_PKCS7(nullptr, &cursor, der->length));
    if (nested != nullptr && cursor == der->data + der->length &&
        CheckSignature(nested.get(), digests, anchors) == SignatureCheck::kValid) {
      return true;
    }
  }
  return false;
}

}  // namespace

X509Store LoadTrustedCertificates(const TrustedCerts& trusted) {
  // A memory BIO reads the text in place; it must outlive the reading only.
  Bio pem(trusted.form == TrustedCerts::Form::kFile
              ? BIO_new_file(trusted.value.c_str(), "r")
              : BIO_new_mem_buf(trusted.value.data(), static_cast<int>(trusted.value.size())));
  X509Store store(X509_STORE_new());
  if (pem == nullptr || store == nullptr) return nullptr;
  int count = 0;
  for (;;) {
    X509Cert cert(PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr));
    if (cert == nullptr) break;
    if (X509_STORE_add_cert(store.get(), cert.get()) != 1) return nullptr;
    ++count;
  }
  ERR_clear_error();  // the end of the text reads as an error
  return count > 0 ? std::move(store) : nullptr;
}

SignatureCheck VerifyAuthenticode(const ImageReader& image, X509_STORE* trusted,
                                  X509_STORE* timestampAuthorities) {
  PeLayout layout;
  switch (ReadPeLayout(image, layout)) {
    case PeParse::kSigned: break;
    case PeParse::kNotPe: return SignatureCheck::kNotPe;
    case PeParse::kUnsigned: return SignatureCheck::kUnsigned;
    case PeParse::kMalformed: return SignatureCheck::kMalformed;
  }
  std::vector<unsigned char> der(static_cast<std::size_t>(layout.signatureLength));
  if (!image.ReadAt(layout.signatureOffset, der.data(), der.size())) return SignatureCheck::kMalformed;
  const unsigned char* cursor = der.data();
  Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (p7 == nullptr) return SignatureCheck::kMalformed;
  // Signers pad the entry to eight bytes; anything else after the DER is not theirs.
  for (const unsigned char* rest = cursor; rest < der.data() + der.size(); ++rest) {
    if (*rest != 0 || der.data() + der.size() - cursor >= 8) return SignatureCheck::kMalformed;
  }

  ImageDigests digests(image, layout);
  const Anchors anchors{trusted, timestampAuthorities, std::time(nullptr)};
  const SignatureCheck first = CheckSignature(p7.get(), digests, anchors);
  if (first == SignatureCheck::kValid || AnyNestedPasses(p7.get(), digests, anchors)) {
    return SignatureCheck::kValid;
  }
  return first;
}

}  // namespace platform
