/*
 * Binds content to a signer in two steps: the content's digest must equal the one held in the
 * signed attributes, and the signature must then verify over those attributes. The content itself
 * is never passed to the signature check. A certificate search that finds nothing gives null,
 * which the check turns into false.
 */
#include "platform/linux/signer_info.h"

#include <openssl/objects.h>

#include "platform/linux/asn1_values.h"
#include "platform/linux/openssl_handles.h"

namespace platform {

X509* FindSignerCertificate(const PKCS7_SIGNER_INFO* signer, STACK_OF(X509) * certs) {
  if (signer == nullptr || signer->issuer_and_serial == nullptr) return nullptr;
  return X509_find_by_issuer_and_serial(certs, signer->issuer_and_serial->issuer,
                                        signer->issuer_and_serial->serial);
}

bool SignerInfoSigns(const PKCS7_SIGNER_INFO* signer, X509* cert, const unsigned char* content,
                     std::size_t length, const char* contentTypeOid) {
  // The attribute count is -1 for a null stack, so absent and empty attributes both end here.
  if (signer == nullptr || cert == nullptr || signer->enc_digest == nullptr ||
      X509at_get_attr_count(signer->auth_attr) <= 0) {
    return false;
  }
  const EVP_MD* md = AcceptedDigest(signer->digest_alg);
  if (md == nullptr) return false;

  const ASN1_TYPE* digest = PKCS7_get_signed_attribute(signer, NID_pkcs9_messageDigest);
  // The type is tested first because it tells which member of the value union may be read.
  if (digest == nullptr || digest->type != V_ASN1_OCTET_STRING ||
      !DigestMatches(md, content, length, digest->value.octet_string)) {
    return false;
  }
  if (contentTypeOid != nullptr) {
    const ASN1_TYPE* type = PKCS7_get_signed_attribute(signer, NID_pkcs9_contentType);
    if (type == nullptr || type->type != V_ASN1_OBJECT || !IsOid(type->value.object, contentTypeOid)) {
      return false;
    }
  }

  // The signature covers the attributes encoded as a SET, not as the [0] they
  // are stored under.
  unsigned char* der = nullptr;
  // With der null, the encoder allocates the buffer; a failure gives a length of zero or less,
  // tested below before the cast to size_t.
  const int derLength = ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(signer->auth_attr), &der,
                                      ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  const OpenSslBytes attributes(der);
  EVP_PKEY* key = X509_get0_pubkey(cert);
  MdCtx ctx(EVP_MD_CTX_new());
  // Verification can also return a negative error, so only exactly 1 counts as success.
  return derLength > 0 && key != nullptr && ctx != nullptr &&
         EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), ASN1_STRING_get0_data(signer->enc_digest),
                          static_cast<std::size_t>(ASN1_STRING_length(signer->enc_digest)),
                          attributes.get(), static_cast<std::size_t>(derLength)) == 1;
}

}  // namespace platform
