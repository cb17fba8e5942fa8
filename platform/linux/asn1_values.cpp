#include "platform/linux/asn1_values.h"

#include <cstring>

#include <openssl/objects.h>

#include "platform/linux/openssl_handles.h"

namespace platform {

bool IsOid(const ASN1_OBJECT* object, const char* dotted) {
  Asn1Object expected(OBJ_txt2obj(dotted, 1));
  return object != nullptr && expected != nullptr && OBJ_cmp(object, expected.get()) == 0;
}

const EVP_MD* AcceptedDigest(const X509_ALGOR* algorithm) {
  if (algorithm == nullptr) return nullptr;
  switch (OBJ_obj2nid(algorithm->algorithm)) {
    case NID_sha256: return EVP_sha256();
    case NID_sha384: return EVP_sha384();
    case NID_sha512: return EVP_sha512();
    default: return nullptr;
  }
}

bool DigestMatches(const EVP_MD* md, const unsigned char* data, std::size_t length,
                   const ASN1_OCTET_STRING* expected) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  return expected != nullptr && EVP_Digest(data, length, digest, &digestLength, md, nullptr) == 1 &&
         static_cast<unsigned int>(ASN1_STRING_length(expected)) == digestLength &&
         std::memcmp(ASN1_STRING_get0_data(expected), digest, digestLength) == 0;
}

}  // namespace platform
