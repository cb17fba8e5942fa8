/*
 * Small helpers between OpenSSL's ASN.1 structures and the signature check. Absent or unusable
 * values come back as false, null, nullopt or an empty list, so callers can chain them without
 * testing first. The attribute values and DER bytes handed out are borrowed from the structure
 * passed in and must not outlive it.
 */
#include "platform/linux/asn1_values.h"

#include <time.h>

#include <cstring>

#include <openssl/objects.h>

#include "platform/digest_algorithm.h"
#include "platform/linux/openssl_handles.h"

namespace platform {

bool IsOid(const ASN1_OBJECT* object, const char* dotted) {
  // The 1 makes OpenSSL take only the dotted number form, not names. The object is new on each
  // call and the handle frees it.
  Asn1Object expected(OBJ_txt2obj(dotted, 1));
  return object != nullptr && expected != nullptr && OBJ_cmp(object, expected.get()) == 0;
}

std::vector<const ASN1_TYPE*> AttributeValues(const STACK_OF(X509_ATTRIBUTE) * attributes,
                                              const char* oid) {
  std::vector<const ASN1_TYPE*> values;
  // The count is -1 for a null stack, so the loop does not run.
  for (int i = 0; i < X509at_get_attr_count(attributes); ++i) {
    X509_ATTRIBUTE* attribute = X509at_get_attr(attributes, i);
    if (!IsOid(X509_ATTRIBUTE_get0_object(attribute), oid)) continue;
    for (int j = 0; j < X509_ATTRIBUTE_count(attribute); ++j) {
      values.push_back(X509_ATTRIBUTE_get0_type(attribute, j));
    }
  }
  return values;
}

std::optional<DerBytes> SequenceDer(const ASN1_TYPE* value) {
  if (value == nullptr || value->type != V_ASN1_SEQUENCE || value->value.sequence == nullptr) {
    return std::nullopt;
  }
  // OpenSSL keeps a SEQUENCE in an ASN1_TYPE still encoded, so nothing is encoded again here.
  return DerBytes{ASN1_STRING_get0_data(value->value.sequence),
                  ASN1_STRING_length(value->value.sequence)};
}

const EVP_MD* AcceptedDigest(const X509_ALGOR* algorithm) {
  if (algorithm == nullptr || algorithm->algorithm == nullptr) return nullptr;
  // The rule the Windows back end applies too, on the same octets.
  switch (AcceptedDigestAlgorithm(OBJ_get0_data(algorithm->algorithm), OBJ_length(algorithm->algorithm))) {
    case DigestAlgorithm::kSha256: return EVP_sha256();
    case DigestAlgorithm::kSha384: return EVP_sha384();
    case DigestAlgorithm::kSha512: return EVP_sha512();
    case DigestAlgorithm::kRefused: return nullptr;
  }
  return nullptr;
}

bool DigestMatches(const EVP_MD* md, const unsigned char* data, std::size_t length,
                   const ASN1_OCTET_STRING* expected) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // Lengths are compared before memcmp: a 20-byte expected value against a 32-byte SHA-256 digest
  // fails without being read past its end.
  return expected != nullptr && EVP_Digest(data, length, digest, &digestLength, md, nullptr) == 1 &&
         static_cast<unsigned int>(ASN1_STRING_length(expected)) == digestLength &&
         std::memcmp(ASN1_STRING_get0_data(expected), digest, digestLength) == 0;
}

std::optional<std::time_t> SecondsSinceEpoch(const ASN1_TIME* time) {
  struct tm broken {};
  // The null test is needed because ASN1_TIME_to_tm takes null to mean the current time.
  if (time == nullptr || ASN1_TIME_to_tm(time, &broken) != 1) return std::nullopt;
  // The broken-down time is in UTC; mktime would shift it by the local time zone.
  return ::timegm(&broken);
}

}  // namespace platform
