/*
 * Judges a signature by walking its nested DER from the outermost ContentInfo down to one object
 * identifier, without decoding the rest. Next checks each step: starting at an element's content
 * goes down a level, starting at its end goes on to the sibling. The two content types are
 * compared on the way, so another kind of PKCS#7 data is malformed rather than unsupported. Only
 * the identifier reached last goes to AcceptedDigestAlgorithm, which decides between the other two
 * results.
 */
#include "platform/image_digest_algorithm.h"

#include <cstring>

#include "platform/der_reader.h"
#include "platform/digest_algorithm.h"

namespace platform {
namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOid = 0x06;
constexpr unsigned char kExplicit0 = 0xa0;

// 1.2.840.113549.1.7.2 and 1.3.6.1.4.1.311.2.1.4, content octets.
constexpr unsigned char kSignedDataOid[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, 0x02};
constexpr unsigned char kSpcIndirectDataOid[] = {0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x04};

// N comes from the array, so the length is compared before memcmp reads: a 9-octet identifier
// never matches the 10 octets of kSpcIndirectDataOid.
template <std::size_t N>
bool IsOid(const DerElement& element, const unsigned char (&oid)[N]) {
  return element.tag == kOid && element.length == N && std::memcmp(element.content, oid, N) == 0;
}

// The element at `at` inside `end`, when it has `tag`.
bool Next(const unsigned char* at, const unsigned char* end, unsigned char tag, DerElement& element) {
  return ReadDer(at, end, element) && element.tag == tag;
}

}  // namespace

// ContentInfo { contentType signedData, [0] SignedData { version, digestAlgorithms,
//   encapContentInfo { contentType spcIndirectData, [0] SpcIndirectDataContent {
//     data SpcAttributeTypeAndOptionalValue, messageDigest DigestInfo {
//       digestAlgorithm { algorithm, parameters }, digest } } }, ... } }
SignatureCheck CheckImageDigestAlgorithm(const unsigned char* signature, std::size_t length) {
  const unsigned char* const end = signature + length;
  DerElement contentInfo, type, explicitSigned, signedData, version, digestAlgorithms, encap, encapType,
      explicitIndirect, indirect, data, digestInfo, algorithm, oid;
  // The order matters: each Next fills the element whose content or end the following tests use,
  // and || stops at the first failure. Each search is bounded by the parent's end, not the
  // buffer's. The version and the digestAlgorithms set are only stepped over, so the algorithm
  // listed there has no say.
  if (signature == nullptr || !Next(signature, end, kSequence, contentInfo) ||
      !Next(contentInfo.content, contentInfo.end, kOid, type) || !IsOid(type, kSignedDataOid) ||
      !Next(type.end, contentInfo.end, kExplicit0, explicitSigned) ||
      !Next(explicitSigned.content, explicitSigned.end, kSequence, signedData) ||
      !Next(signedData.content, signedData.end, kInteger, version) ||
      !Next(version.end, signedData.end, kSet, digestAlgorithms) ||
      !Next(digestAlgorithms.end, signedData.end, kSequence, encap) ||
      !Next(encap.content, encap.end, kOid, encapType) || !IsOid(encapType, kSpcIndirectDataOid) ||
      !Next(encapType.end, encap.end, kExplicit0, explicitIndirect) ||
      !Next(explicitIndirect.content, explicitIndirect.end, kSequence, indirect) ||
      !Next(indirect.content, indirect.end, kSequence, data) ||
      !Next(data.end, indirect.end, kSequence, digestInfo) ||
      !Next(digestInfo.content, digestInfo.end, kSequence, algorithm) ||
      !Next(algorithm.content, algorithm.end, kOid, oid)) {
    return SignatureCheck::kMalformed;
  }
  return AcceptedDigestAlgorithm(oid.content, oid.length) == DigestAlgorithm::kRefused
             ? SignatureCheck::kUnsupportedDigest
             : SignatureCheck::kValid;
}

}  // namespace platform
