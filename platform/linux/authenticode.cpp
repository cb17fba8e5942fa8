#include "platform/linux/authenticode.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/linux/pe_layout.h"

namespace platform {
namespace {

// Object identifiers of the Authenticode content; OpenSSL has no names for them.
constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kSpcPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";

struct Asn1ObjectFree {
  void operator()(ASN1_OBJECT* object) const { ASN1_OBJECT_free(object); }
};
using Asn1Object = std::unique_ptr<ASN1_OBJECT, Asn1ObjectFree>;

bool IsOid(const ASN1_OBJECT* object, const char* dotted) {
  Asn1Object expected(OBJ_txt2obj(dotted, 1));
  return object != nullptr && expected != nullptr && OBJ_cmp(object, expected.get()) == 0;
}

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
  if (type == nullptr || !IsOid(type.get(), kSpcPeImageDataOid)) return false;

  const unsigned char* digestCursor = afterAttribute;
  out.digestInfo.reset(d2i_X509_SIG(nullptr, &digestCursor, end - afterAttribute));
  return out.digestInfo != nullptr && digestCursor == end;
}

const EVP_MD* AcceptedDigest(const X509_SIG* digestInfo, const ASN1_OCTET_STRING** expected) {
  const X509_ALGOR* algorithm = nullptr;
  X509_SIG_get0(digestInfo, &algorithm, expected);
  switch (OBJ_obj2nid(algorithm->algorithm)) {
    case NID_sha256: return EVP_sha256();
    case NID_sha384: return EVP_sha384();
    case NID_sha512: return EVP_sha512();
    default: return nullptr;  // MD5 and SHA-1 image digests can be forged
  }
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

// Everything before the certificate table except the checksum and the table's
// own directory entry, which signing changes.
bool ImageDigest(const ImageReader& image, const PeLayout& layout, const EVP_MD* md,
                 std::vector<unsigned char>& digest) {
  MdCtx ctx(EVP_MD_CTX_new());
  unsigned int length = 0;
  digest.resize(EVP_MAX_MD_SIZE);
  if (ctx == nullptr || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      !HashRange(image, ctx.get(), 0, layout.checksumOffset) ||
      !HashRange(image, ctx.get(), layout.checksumOffset + 4, layout.certEntryOffset) ||
      !HashRange(image, ctx.get(), layout.certEntryOffset + 8, layout.certTableOffset) ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
    return false;
  }
  digest.resize(length);
  return true;
}

bool AllowsCodeSigning(X509* cert, bool leaf) {
  const std::uint32_t flags = X509_get_extension_flags(cert);
  if (leaf) {
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE) == 0) {
      return false;
    }
    // The signer must say it is for code signing: a web server's certificate from
    // the same CA must not be able to sign programs.
    return (flags & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) != 0;
  }
  // A CA that limits what its certificates are for must include code signing.
  return (flags & EXFLAG_XKUSAGE) == 0 ||
         (X509_get_extended_key_usage(cert) & (XKU_CODE_SIGN | XKU_ANYEKU)) != 0;
}

SignatureCheck CheckSigner(PKCS7* p7, X509_STORE* trusted) {
  X509View signers(PKCS7_get0_signers(p7, nullptr, 0));
  if (signers == nullptr || sk_X509_num(signers.get()) != 1) return SignatureCheck::kBadSignature;
  X509StoreCtx ctx(X509_STORE_CTX_new());
  if (ctx == nullptr ||
      X509_STORE_CTX_init(ctx.get(), trusted, sk_X509_value(signers.get(), 0), p7->d.sign->cert) != 1) {
    return SignatureCheck::kUntrusted;
  }
  // OpenSSL has no code-signing purpose; the key usages are checked below.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_ANY);
  // A publisher's own certificate in the trusted file is an anchor by itself.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_verify_cert(ctx.get()) != 1) {
    const int error = X509_STORE_CTX_get_error(ctx.get());
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID
               ? SignatureCheck::kOutOfDate
               : SignatureCheck::kUntrusted;
  }
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    if (!AllowsCodeSigning(sk_X509_value(chain, i), i == 0)) {
      return SignatureCheck::kNotForCodeSigning;
    }
  }
  return SignatureCheck::kValid;
}

}  // namespace

const char* ToString(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::kValid: return "valid";
    case SignatureCheck::kNotPe: return "not a PE file";
    case SignatureCheck::kUnsigned: return "unsigned";
    case SignatureCheck::kMalformed: return "malformed signature";
    case SignatureCheck::kUnsupportedDigest: return "unsupported digest";
    case SignatureCheck::kDigestMismatch: return "image changed after signing";
    case SignatureCheck::kBadSignature: return "signature does not verify";
    case SignatureCheck::kUntrusted: return "untrusted signer";
    case SignatureCheck::kOutOfDate: return "certificate out of date";
    case SignatureCheck::kNotForCodeSigning: return "certificate not for code signing";
  }
  return "unknown";
}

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

SignatureCheck VerifyAuthenticode(const ImageReader& image, X509_STORE* trusted) {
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
  if (p7 == nullptr || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) {
    return SignatureCheck::kMalformed;
  }
  // Signers pad the entry to eight bytes; anything else after the DER is not theirs.
  for (const unsigned char* rest = cursor; rest < der.data() + der.size(); ++rest) {
    if (*rest != 0 || der.data() + der.size() - cursor >= 8) return SignatureCheck::kMalformed;
  }

  IndirectData indirect;
  if (!ParseIndirectData(p7.get(), indirect)) return SignatureCheck::kMalformed;
  const ASN1_OCTET_STRING* expected = nullptr;
  const EVP_MD* md = AcceptedDigest(indirect.digestInfo.get(), &expected);
  if (md == nullptr) return SignatureCheck::kUnsupportedDigest;
  std::vector<unsigned char> digest;
  if (!ImageDigest(image, layout, md, digest)) return SignatureCheck::kMalformed;
  if (expected == nullptr || static_cast<std::size_t>(ASN1_STRING_length(expected)) != digest.size() ||
      std::memcmp(ASN1_STRING_get0_data(expected), digest.data(), digest.size()) != 0) {
    return SignatureCheck::kDigestMismatch;
  }

  if (trusted == nullptr) return SignatureCheck::kUntrusted;
  Bio signedContent(BIO_new_mem_buf(indirect.content, static_cast<int>(indirect.contentLength)));
  if (signedContent == nullptr ||
      PKCS7_get_signer_info(p7.get()) == nullptr ||
      sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get())) != 1 ||
      PKCS7_verify(p7.get(), nullptr, trusted, signedContent.get(), nullptr,
                   PKCS7_NOVERIFY | PKCS7_BINARY) != 1) {
    ERR_clear_error();
    return SignatureCheck::kBadSignature;
  }
  const SignatureCheck signer = CheckSigner(p7.get(), trusted);
  ERR_clear_error();
  return signer;
}

}  // namespace platform
