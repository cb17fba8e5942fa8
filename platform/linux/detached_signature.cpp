#include "platform/detached_signature.h"

#include <climits>
#include <ctime>
#include <memory>

#include <openssl/cms.h>
#include <openssl/err.h>

#include "platform/linux/authenticode.h"
#include "platform/linux/openssl_handles.h"
#include "platform/linux/certificate_chain.h"

namespace platform {
namespace {

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
// CMS_get0_signers: a stack that does not own its certificates.
struct X509StackFree {
  void operator()(STACK_OF(X509) * certs) const { sk_X509_free(certs); }
};
using X509View = std::unique_ptr<STACK_OF(X509), X509StackFree>;
struct X509StackPopFree {
  void operator()(STACK_OF(X509) * certs) const { sk_X509_pop_free(certs, X509_free); }
};
using Cms = std::unique_ptr<CMS_ContentInfo, CmsFree>;
using X509Owned = std::unique_ptr<STACK_OF(X509), X509StackPopFree>;

Bio MemoryOf(const std::string& bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

bool IsStrongDigestNid(int nid) { return nid == NID_sha256 || nid == NID_sha384 || nid == NID_sha512; }

// The one signer made its signature with SHA-256 or stronger, over the data
// content type: MD5 and SHA-1 collide, and another content type would let a
// signature made for something else pass as one over the manifest.
SignatureCheck DigestAndContentType(CMS_ContentInfo* cms) {
  if (OBJ_obj2nid(CMS_get0_eContentType(cms)) != NID_pkcs7_data) return SignatureCheck::kNotOverData;
  CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
  X509_ALGOR* digest = nullptr;
  X509_ALGOR* signature = nullptr;
  CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digest, &signature);
  if (digest == nullptr || !IsStrongDigestNid(OBJ_obj2nid(digest->algorithm))) {
    return SignatureCheck::kUnsupportedDigest;
  }
  // A signature algorithm that names its own digest (ecdsa-with-SHA1,
  // sha1WithRSAEncryption) must name a strong one as well.
  int digestNid = NID_undef;
  int keyNid = NID_undef;
  if (signature != nullptr && OBJ_find_sigid_algs(OBJ_obj2nid(signature->algorithm), &digestNid, &keyNid) == 1 &&
      digestNid != NID_undef && !IsStrongDigestNid(digestNid)) {
    return SignatureCheck::kUnsupportedDigest;
  }
  // Signed attributes must say the content is data too.
  if (CMS_signed_get_attr_count(signer) >= 0) {
    const ASN1_OBJECT* type = static_cast<const ASN1_OBJECT*>(
        CMS_signed_get0_data_by_OBJ(signer, OBJ_nid2obj(NID_pkcs9_contentType), -3, V_ASN1_OBJECT));
    if (type == nullptr || OBJ_obj2nid(type) != NID_pkcs7_data) return SignatureCheck::kNotOverData;
  }
  return SignatureCheck::kValid;
}

SignatureCheck Verify(const std::string& content, const std::string& signatureDer,
                      const TrustedCerts& trustedCerts) {
  X509Store trusted = LoadTrustedCertificates(trustedCerts);
  if (trusted == nullptr) return SignatureCheck::kNoTrustedCerts;
  Bio der = MemoryOf(signatureDer);
  Bio data = MemoryOf(content);
  if (der == nullptr || data == nullptr) return SignatureCheck::kMalformed;
  Cms cms(d2i_CMS_bio(der.get(), nullptr));
  if (cms == nullptr || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      CMS_is_detached(cms.get()) != 1 || sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1) {
    return SignatureCheck::kMalformed;
  }
  const SignatureCheck form = DigestAndContentType(cms.get());
  if (form != SignatureCheck::kValid) return form;
  // The signature over the bytes first; who signed is judged by our own rule,
  // the one code signatures pass, not by the S/MIME rules CMS_verify knows.
  if (CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr,
                 CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    return SignatureCheck::kBadSignature;
  }
  X509View signers(CMS_get0_signers(cms.get()));
  X509Owned carried(CMS_get1_certs(cms.get()));
  if (signers == nullptr || sk_X509_num(signers.get()) != 1) return SignatureCheck::kMalformed;
  return FromChain(CheckChain(sk_X509_value(signers.get(), 0), carried.get(), trusted.get(), std::time(nullptr),
                              CertificateUse::kCodeSigning));
}

}  // namespace

SignatureCheck CheckDetachedSignature(const std::string& content, const std::string& signatureDer,
                                      const TrustedCerts& trusted) {
  const SignatureCheck check = Verify(content, signatureDer, trusted);
  // Leave no failure behind in this thread's OpenSSL error queue for the next caller.
  ERR_clear_error();
  return check;
}

}  // namespace platform
