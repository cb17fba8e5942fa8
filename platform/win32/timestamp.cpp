#include "platform/win32/timestamp.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/win32/certificate_chain.h"
#include "platform/win32/der_reader.h"

namespace platform {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char kRfc3161Oid[] = "1.3.6.1.4.1.311.3.3.1";
constexpr char kTstInfoOid[] = "1.2.840.113549.1.9.16.1.4";
constexpr char kSha256Oid[] = "2.16.840.1.101.3.4.2.1";
// The DER of the SHA-256 OID, as a TSTInfo's message imprint names it.
constexpr unsigned char kSha256OidDer[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};

// A message parameter's bytes; empty when there is none.
std::vector<BYTE> Param(HCRYPTMSG message, DWORD type, DWORD index) {
  DWORD size = 0;
  if (!::CryptMsgGetParam(message, type, index, nullptr, &size) || size == 0) return {};
  std::vector<BYTE> bytes(size);
  if (!::CryptMsgGetParam(message, type, index, bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

std::string Sha256(const unsigned char* data, std::size_t size) {
  Digest digest(DigestKind::kSha256);
  digest.Update(data, size);
  return digest.Bytes();
}

// The signature value of the message's first signer: the encryptedDigest
// OCTET STRING of its encoded SignerInfo, the only one at its top level.
bool SignatureValue(HCRYPTMSG message, std::string& value) {
  const std::vector<BYTE> signer = Param(message, CMSG_ENCODED_SIGNER, 0);
  DerElement sequence;
  if (signer.empty() || !ReadDer(signer.data(), signer.data() + signer.size(), sequence) || sequence.tag != 0x30) {
    return false;
  }
  DerElement field;
  for (const unsigned char* at = sequence.content; at < sequence.end; at = field.end) {
    if (!ReadDer(at, sequence.end, field)) return false;
    if (field.tag == 0x04) {
      value.assign(reinterpret_cast<const char*>(field.content), field.length);
      return true;
    }
  }
  return false;
}

// The authenticated attribute `oid` of the token's signer; null when absent.
const CRYPT_ATTR_BLOB* AuthAttribute(const std::vector<BYTE>& attributes, const char* oid) {
  if (attributes.empty()) return nullptr;
  const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data());
  for (DWORD i = 0; i < list->cAttr; ++i) {
    if (std::strcmp(list->rgAttr[i].pszObjId, oid) == 0 && list->rgAttr[i].cValue == 1) {
      return &list->rgAttr[i].rgValue[0];
    }
  }
  return nullptr;
}

// YYYYMMDDHHMMSS[.fraction]Z as FILETIME.
bool GeneralizedTime(const DerElement& element, FILETIME& time) {
  const std::string text(reinterpret_cast<const char*>(element.content), element.length);
  if (element.tag != 0x18 || text.size() < 15 || text.back() != 'Z') return false;
  for (int i = 0; i < 14; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const auto number = [&text](int at, int count) { return static_cast<WORD>(std::stoi(text.substr(at, count))); };
  SYSTEMTIME system{};
  system.wYear = number(0, 4);
  system.wMonth = number(4, 2);
  system.wDay = number(6, 2);
  system.wHour = number(8, 2);
  system.wMinute = number(10, 2);
  system.wSecond = number(12, 2);
  return ::SystemTimeToFileTime(&system, &time) != 0;
}

// The message imprint and time of a TSTInfo: SEQUENCE { version, policy,
// messageImprint SEQUENCE { algorithm, hashedMessage }, serialNumber, genTime, ... }.
bool ReadTstInfo(const unsigned char* data, std::size_t size, std::string& imprint, FILETIME& time) {
  DerElement info;
  if (!ReadDer(data, data + size, info) || info.tag != 0x30 || info.end != data + size) return false;
  DerElement version, policy, messageImprint, serial, genTime, algorithm, hashed;
  if (!ReadDer(info.content, info.end, version) || version.tag != 0x02 ||
      !ReadDer(version.end, info.end, policy) || policy.tag != 0x06 ||
      !ReadDer(policy.end, info.end, messageImprint) || messageImprint.tag != 0x30 ||
      !ReadDer(messageImprint.end, info.end, serial) || serial.tag != 0x02 ||
      !ReadDer(serial.end, info.end, genTime) || !GeneralizedTime(genTime, time)) {
    return false;
  }
  DerElement oid;
  if (!ReadDer(messageImprint.content, messageImprint.end, algorithm) || algorithm.tag != 0x30 ||
      !ReadDer(algorithm.content, algorithm.end, oid) ||
      static_cast<std::size_t>(oid.end - algorithm.content) != sizeof kSha256OidDer ||
      std::memcmp(algorithm.content, kSha256OidDer, sizeof kSha256OidDer) != 0 ||
      !ReadDer(algorithm.end, messageImprint.end, hashed) || hashed.tag != 0x04) {
    return false;
  }
  imprint.assign(reinterpret_cast<const char*>(hashed.content), hashed.length);
  return true;
}

class DecodedMessage {
 public:
  DecodedMessage(const BYTE* data, DWORD size) : message_(::CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr)) {
    if (message_ != nullptr && !::CryptMsgUpdate(message_, data, size, TRUE)) {
      ::CryptMsgClose(message_);
      message_ = nullptr;
    }
    if (message_ != nullptr) store_ = ::CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message_);
  }
  ~DecodedMessage() {
    if (store_ != nullptr) ::CertCloseStore(store_, 0);
    if (message_ != nullptr) ::CryptMsgClose(message_);
  }
  DecodedMessage(const DecodedMessage&) = delete;
  DecodedMessage& operator=(const DecodedMessage&) = delete;
  HCRYPTMSG get() const { return message_; }
  HCERTSTORE store() const { return store_; }

 private:
  HCRYPTMSG message_ = nullptr;
  HCERTSTORE store_ = nullptr;
};

struct CertFree {
  void operator()(PCCERT_CONTEXT cert) const { ::CertFreeCertificateContext(cert); }
};

// One RFC 3161 token: its time, when it holds for `signature`.
std::optional<FILETIME> ReadToken(const CRYPT_ATTR_BLOB& blob, const std::string& signature,
                                  HCERTSTORE signatureCerts, HCERTSTORE trusted, HCERTSTORE authorities) {
  DecodedMessage token(blob.pbData, blob.cbData);
  if (token.get() == nullptr) return std::nullopt;
  const std::vector<BYTE> type = Param(token.get(), CMSG_INNER_CONTENT_TYPE_PARAM, 0);
  if (type.empty() || std::strcmp(reinterpret_cast<const char*>(type.data()), kTstInfoOid) != 0) {
    return std::nullopt;
  }
  std::vector<BYTE> content = Param(token.get(), CMSG_CONTENT_PARAM, 0);
  // Some systems hand the TSTInfo still wrapped in its OCTET STRING.
  DerElement wrapped;
  if (!content.empty() && content[0] == 0x04 && ReadDer(content.data(), content.data() + content.size(), wrapped) &&
      wrapped.end == content.data() + content.size()) {
    content.assign(wrapped.content, wrapped.end);
  }
  DWORD signers = 0;
  DWORD size = sizeof signers;
  if (content.empty() || !::CryptMsgGetParam(token.get(), CMSG_SIGNER_COUNT_PARAM, 0, &signers, &size) ||
      signers != 1) {
    return std::nullopt;
  }
  // Signed with SHA-256 over the TSTInfo, which it names as its content type.
  const std::vector<BYTE> signerInfo = Param(token.get(), CMSG_SIGNER_INFO_PARAM, 0);
  if (signerInfo.empty() ||
      std::strcmp(reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo.data())->HashAlgorithm.pszObjId,
                  kSha256Oid) != 0) {
    return std::nullopt;
  }
  const std::vector<BYTE> attributes = Param(token.get(), CMSG_SIGNER_AUTH_ATTR_PARAM, 0);
  const CRYPT_ATTR_BLOB* digest = AuthAttribute(attributes, szOID_RSA_messageDigest);
  const CRYPT_ATTR_BLOB* contentType = AuthAttribute(attributes, szOID_RSA_contentType);
  DerElement digestValue;
  const std::string contentDigest = Sha256(content.data(), content.size());
  static const unsigned char kTstInfoOidDer[] = {0x06, 0x0b, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d,
                                                 0x01, 0x09, 0x10, 0x01, 0x04};
  if (digest == nullptr || contentType == nullptr ||
      !ReadDer(digest->pbData, digest->pbData + digest->cbData, digestValue) || digestValue.tag != 0x04 ||
      std::string(reinterpret_cast<const char*>(digestValue.content), digestValue.length) != contentDigest ||
      contentType->cbData != sizeof kTstInfoOidDer ||
      std::memcmp(contentType->pbData, kTstInfoOidDer, sizeof kTstInfoOidDer) != 0) {
    return std::nullopt;
  }

  // The authority's certificate from the token first, else from the signature.
  const std::vector<BYTE> certInfo = Param(token.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0);
  if (certInfo.empty()) return std::nullopt;
  auto* info = reinterpret_cast<CERT_INFO*>(const_cast<BYTE*>(certInfo.data()));
  std::unique_ptr<const CERT_CONTEXT, CertFree> authority(
      ::CertGetSubjectCertificateFromStore(token.store(), kEncoding, info));
  HCERTSTORE authorityCerts = token.store();
  if (authority == nullptr) {
    authority.reset(::CertGetSubjectCertificateFromStore(signatureCerts, kEncoding, info));
    authorityCerts = signatureCerts;
  }
  if (authority == nullptr ||
      !::CryptMsgControl(token.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE, authority->pCertInfo)) {
    return std::nullopt;
  }

  std::string imprint;
  FILETIME time{};
  if (!ReadTstInfo(content.data(), content.size(), imprint, time) ||
      imprint != Sha256(reinterpret_cast<const unsigned char*>(signature.data()), signature.size())) {
    return std::nullopt;
  }
  // A time still to come is no time a signature can have been made at.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  if (::CompareFileTime(&time, &now) > 0) return std::nullopt;
  for (HCERTSTORE anchors : {trusted, authorities}) {
    if (anchors != nullptr &&
        IsTrustedSigner(authority.get(), authorityCerts, anchors, &time, SignerUse::kTimestamping)) {
      return time;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FILETIME> TimestampedTime(HCRYPTMSG message, HCERTSTORE signatureCerts, HCERTSTORE trusted,
                                        HCERTSTORE authorities) {
  std::string signature;
  if (message == nullptr || !SignatureValue(message, signature)) return std::nullopt;
  const std::vector<BYTE> attributes = Param(message, CMSG_SIGNER_UNAUTH_ATTR_PARAM, 0);
  if (attributes.empty()) return std::nullopt;
  const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data());
  for (DWORD i = 0; i < list->cAttr; ++i) {
    if (std::strcmp(list->rgAttr[i].pszObjId, kRfc3161Oid) != 0) continue;
    for (DWORD j = 0; j < list->rgAttr[i].cValue; ++j) {
      const std::optional<FILETIME> time =
          ReadToken(list->rgAttr[i].rgValue[j], signature, signatureCerts, trusted, authorities);
      if (time) return time;
    }
  }
  return std::nullopt;
}

}  // namespace platform
