#include "platform/linux/timestamp.h"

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

// RFC 3161: a SignedData whose content, a TSTInfo, holds the digest of the
// signer's signature value and the time.
std::optional<Stamp> ReadRfc3161(const ASN1_TYPE* value, const ASN1_OCTET_STRING* signature,
                                 STACK_OF(X509) * signatureCerts, Pkcs7& token) {
  const std::optional<DerBytes> der = SequenceDer(value);
  if (!der) return std::nullopt;
  const unsigned char* cursor = der->data;
  token.reset(d2i_PKCS7(nullptr, &cursor, der->length));
  if (token == nullptr || cursor != der->data + der->length || !PKCS7_type_is_signed(token.get()) ||
      token->d.sign == nullptr) {
    return std::nullopt;
  }
  PKCS7* content = token->d.sign->contents;
  if (content == nullptr || !IsOid(content->type, kTstInfoOid) || content->d.other == nullptr ||
      content->d.other->type != V_ASN1_OCTET_STRING || content->d.other->value.octet_string == nullptr) {
    return std::nullopt;
  }
  const ASN1_OCTET_STRING* tstDer = content->d.other->value.octet_string;
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(token.get());
  if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) return std::nullopt;
  const PKCS7_SIGNER_INFO* tokenSigner = sk_PKCS7_SIGNER_INFO_value(signers, 0);

  Stamp stamp;
  stamp.certs = token->d.sign->cert;
  stamp.cert = FindSignerCertificate(tokenSigner, stamp.certs);
  if (stamp.cert == nullptr) {
    stamp.certs = signatureCerts;
    stamp.cert = FindSignerCertificate(tokenSigner, stamp.certs);
  }
  const unsigned char* tstBytes = ASN1_STRING_get0_data(tstDer);
  const std::size_t tstLength = static_cast<std::size_t>(ASN1_STRING_length(tstDer));
  if (!SignerInfoSigns(tokenSigner, stamp.cert, tstBytes, tstLength, kTstInfoOid)) {
    return std::nullopt;
  }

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
    Pkcs7 token;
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
