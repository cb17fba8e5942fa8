#include "platform/linux/timestamp.h"

#include <memory>

#include <openssl/cms.h>
#include <openssl/objects.h>

#include "platform/linux/asn1_values.h"
#include "platform/linux/certificate_chain.h"
#include "platform/linux/openssl_handles.h"
#include "platform/linux/signer_info.h"

namespace platform {
namespace {

constexpr const char* kTstInfoOid = "1.2.840.113549.1.9.16.1.4";

bool AuthorityTrusted(X509* cert, STACK_OF(X509) * untrusted, X509_STORE* trusted,
                      X509_STORE* timestampAuthorities, std::time_t at) {
  for (X509_STORE* anchors : {trusted, timestampAuthorities}) {
    if (anchors != nullptr &&
        CheckChain(cert, untrusted, anchors, at, CertificateUse::kTimestamping) == ChainCheck::kValid) {
      return true;
    }
  }
  return false;
}

// What a timestamp says before its authority is judged.
struct Stamp {
  std::time_t time = 0;
  X509* cert = nullptr;              // the authority's certificate
  STACK_OF(X509)* certs = nullptr;  // where its chain may come from
};

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct X509StackFree {
  void operator()(STACK_OF(X509) * certs) const { sk_X509_pop_free(certs, X509_free); }
};

// An RFC 3161 token and the certificates it carries, kept while its stamp is judged.
struct Token {
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms;
  std::unique_ptr<STACK_OF(X509), X509StackFree> certs;
};

// The token's one SignerInfo signs `content` (its TSTInfo) with SHA-256 or
// stronger: the message digest and content type among its signed attributes,
// and its signature over them by `cert`.
bool TokenSignerSigns(CMS_SignerInfo* signer, X509* cert, const unsigned char* content, std::size_t length) {
  if (cert == nullptr || CMS_signed_get_attr_count(signer) <= 0) return false;
  X509_ALGOR* digestAlgorithm = nullptr;
  CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digestAlgorithm, nullptr);
  const EVP_MD* md = AcceptedDigest(digestAlgorithm);
  if (md == nullptr) return false;
  const ASN1_OCTET_STRING* digest = static_cast<const ASN1_OCTET_STRING*>(
      CMS_signed_get0_data_by_OBJ(signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
  const ASN1_OBJECT* type = static_cast<const ASN1_OBJECT*>(
      CMS_signed_get0_data_by_OBJ(signer, OBJ_nid2obj(NID_pkcs9_contentType), -3, V_ASN1_OBJECT));
  if (digest == nullptr || !DigestMatches(md, content, length, digest) || type == nullptr ||
      !IsOid(type, kTstInfoOid)) {
    return false;
  }
  CMS_SignerInfo_set1_signer_cert(signer, cert);
  return CMS_SignerInfo_verify(signer) == 1;
}

// RFC 3161: a SignedData whose content, a TSTInfo, holds the digest of the
// signer's signature value and the time. Read as CMS: real authorities'
// tokens are SignedData version 3, whose certificate sets PKCS#7 cannot read.
std::optional<Stamp> ReadRfc3161(const ASN1_TYPE* value, const ASN1_OCTET_STRING* signature,
                                 STACK_OF(X509) * signatureCerts, Token& token) {
  const std::optional<DerBytes> der = SequenceDer(value);
  if (!der) return std::nullopt;
  const unsigned char* cursor = der->data;
  token.cms.reset(d2i_CMS_ContentInfo(nullptr, &cursor, der->length));
  if (token.cms == nullptr || cursor != der->data + der->length ||
      OBJ_obj2nid(CMS_get0_type(token.cms.get())) != NID_pkcs7_signed ||
      !IsOid(CMS_get0_eContentType(token.cms.get()), kTstInfoOid)) {
    return std::nullopt;
  }
  ASN1_OCTET_STRING** content = CMS_get0_content(token.cms.get());
  if (content == nullptr || *content == nullptr) return std::nullopt;
  const ASN1_OCTET_STRING* tstDer = *content;
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(token.cms.get());
  if (sk_CMS_SignerInfo_num(signers) != 1) return std::nullopt;
  CMS_SignerInfo* tokenSigner = sk_CMS_SignerInfo_value(signers, 0);

  // The authority's certificate from the token first, else from the signature.
  token.certs.reset(CMS_get1_certs(token.cms.get()));
  Stamp stamp;
  for (STACK_OF(X509)* certs : {token.certs.get(), signatureCerts}) {
    for (int i = 0; certs != nullptr && stamp.cert == nullptr && i < sk_X509_num(certs); ++i) {
      if (CMS_SignerInfo_cert_cmp(tokenSigner, sk_X509_value(certs, i)) == 0) {
        stamp.cert = sk_X509_value(certs, i);
        stamp.certs = certs;
      }
    }
  }
  const unsigned char* tstBytes = ASN1_STRING_get0_data(tstDer);
  const std::size_t tstLength = static_cast<std::size_t>(ASN1_STRING_length(tstDer));
  if (!TokenSignerSigns(tokenSigner, stamp.cert, tstBytes, tstLength)) return std::nullopt;

  const unsigned char* tstCursor = tstBytes;
  const TstInfo info(d2i_TS_TST_INFO(nullptr, &tstCursor, static_cast<long>(tstLength)));
  if (info == nullptr || tstCursor != tstBytes + tstLength) return std::nullopt;
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
  const EVP_MD* md = AcceptedDigest(TS_MSG_IMPRINT_get_algo(imprint));
  if (md == nullptr ||
      !DigestMatches(md, ASN1_STRING_get0_data(signature),
                     static_cast<std::size_t>(ASN1_STRING_length(signature)),
                     TS_MSG_IMPRINT_get_msg(imprint))) {
    return std::nullopt;
  }
  const std::optional<std::time_t> time = SecondsSinceEpoch(TS_TST_INFO_get_time(info.get()));
  if (!time) return std::nullopt;
  stamp.time = *time;
  return stamp;
}

// Authenticode's older form: a SignerInfo whose message digest is that of the
// signer's signature value, with the time as its signing-time attribute.
std::optional<Stamp> ReadCountersignature(const ASN1_TYPE* value, const ASN1_OCTET_STRING* signature,
                                          STACK_OF(X509) * signatureCerts,
                                          Pkcs7SignerInfo& countersigner) {
  const std::optional<DerBytes> der = SequenceDer(value);
  if (!der) return std::nullopt;
  const unsigned char* cursor = der->data;
  countersigner.reset(d2i_PKCS7_SIGNER_INFO(nullptr, &cursor, der->length));
  if (countersigner == nullptr || cursor != der->data + der->length) return std::nullopt;

  Stamp stamp;
  stamp.certs = signatureCerts;
  stamp.cert = FindSignerCertificate(countersigner.get(), signatureCerts);
  if (!SignerInfoSigns(countersigner.get(), stamp.cert, ASN1_STRING_get0_data(signature),
                       static_cast<std::size_t>(ASN1_STRING_length(signature)), nullptr)) {
    return std::nullopt;
  }
  const ASN1_TYPE* signingTime = PKCS7_get_signed_attribute(countersigner.get(), NID_pkcs9_signingTime);
  if (signingTime == nullptr ||
      (signingTime->type != V_ASN1_UTCTIME && signingTime->type != V_ASN1_GENERALIZEDTIME)) {
    return std::nullopt;
  }
  const std::optional<std::time_t> time = SecondsSinceEpoch(signingTime->value.asn1_string);
  if (!time) return std::nullopt;
  stamp.time = *time;
  return stamp;
}

}  // namespace

std::optional<std::time_t> TimestampedTime(const PKCS7_SIGNER_INFO* signer,
                                           STACK_OF(X509) * signatureCerts, X509_STORE* trusted,
                                           X509_STORE* timestampAuthorities, std::time_t now) {
  if (signer == nullptr || signer->enc_digest == nullptr) return std::nullopt;
  const auto vouched = [&](const std::optional<Stamp>& stamp) {
    // A time still to come is no time a signature can have been made at.
    return stamp && stamp->time <= now &&
           AuthorityTrusted(stamp->cert, stamp->certs, trusted, timestampAuthorities, stamp->time);
  };
  for (const ASN1_TYPE* value : AttributeValues(signer->unauth_attr, kRfc3161TimestampOid)) {
    Token token;
    const std::optional<Stamp> stamp = ReadRfc3161(value, signer->enc_digest, signatureCerts, token);
    if (vouched(stamp)) return stamp->time;
  }
  for (const ASN1_TYPE* value : AttributeValues(signer->unauth_attr, kCountersignatureOid)) {
    Pkcs7SignerInfo countersigner;
    const std::optional<Stamp> stamp =
        ReadCountersignature(value, signer->enc_digest, signatureCerts, countersigner);
    if (vouched(stamp)) return stamp->time;
  }
  return std::nullopt;
}

}  // namespace platform
