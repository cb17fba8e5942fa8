#include "platform/win32/timestamp.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/win32/certificate_chain.h"
#include "platform/der_reader.h"

namespace platform {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char kRfc3161Oid[] = "1.3.6.1.4.1.311.3.3.1";
constexpr char kCountersignatureOid[] = "1.2.840.113549.1.9.6";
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

// `time`, when it is no later than now and `authority` may vouch for it: its
// usage critical and time stamping alone, chaining at that time to `trusted`
// or to `authorities` (may be null). The same rule for both kinds of stamp.
std::optional<FILETIME> Vouched(PCCERT_CONTEXT authority, HCERTSTORE authorityCerts, const FILETIME& time,
                                HCERTSTORE trusted, HCERTSTORE authorities) {
  // A time still to come is no time a signature can have been made at.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  if (::CompareFileTime(&time, &now) > 0) return std::nullopt;
  for (HCERTSTORE anchors : {trusted, authorities}) {
    if (anchors != nullptr && IsTrustedSigner(authority, authorityCerts, anchors, &time, SignerUse::kTimestamping)) {
      return time;
    }
  }
  return std::nullopt;
}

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
  return Vouched(authority.get(), authorityCerts, time, trusted, authorities);
}

// The DER of the countersignature's signed attributes as its signature
// covers them: the SET they are, not the [0] they are stored under; and its
// signature value. Top-level fields of SignerInfo ::= SEQUENCE { version,
// issuerAndSerialNumber, digestAlgorithm, [0] authenticatedAttributes,
// digestEncryptionAlgorithm, encryptedDigest OCTET STRING, [1] ... }.
bool SignedAttributesAndValue(const CRYPT_ATTR_BLOB& blob, std::vector<BYTE>& attributes, std::string& value) {
  DerElement sequence;
  if (!ReadDer(blob.pbData, blob.pbData + blob.cbData, sequence) || sequence.tag != 0x30 ||
      sequence.end != blob.pbData + blob.cbData) {
    return false;
  }
  DerElement field;
  for (const unsigned char* at = sequence.content; at < sequence.end; at = field.end) {
    if (!ReadDer(at, sequence.end, field)) return false;
    if (field.tag == 0xa0 && attributes.empty()) {
      attributes.assign(at, field.end);
      attributes[0] = 0x31;
    } else if (field.tag == 0x04 && value.empty()) {
      value.assign(reinterpret_cast<const char*>(field.content), field.length);
    }
  }
  return !attributes.empty() && !value.empty();
}

// The one value of attribute `oid` among `list`; null when absent or not one.
const CRYPT_ATTR_BLOB* OnlyValue(const CRYPT_ATTRIBUTES& list, const char* oid) {
  for (DWORD i = 0; i < list.cAttr; ++i) {
    if (std::strcmp(list.rgAttr[i].pszObjId, oid) == 0) {
      return list.rgAttr[i].cValue == 1 ? &list.rgAttr[i].rgValue[0] : nullptr;
    }
  }
  return nullptr;
}

// CryptoAPI's RSA provider and the handles made with it, released in reverse order.
class RsaVerifier {
 public:
  RsaVerifier() {
    if (!::CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) provider_ = 0;
  }
  ~RsaVerifier() {
    if (hash_ != 0) ::CryptDestroyHash(hash_);
    if (key_ != 0) ::CryptDestroyKey(key_);
    if (provider_ != 0) ::CryptReleaseContext(provider_, 0);
  }
  RsaVerifier(const RsaVerifier&) = delete;
  RsaVerifier& operator=(const RsaVerifier&) = delete;

  // True when `signature` (big-endian, as DER holds it) is the PKCS #1 v1.5
  // signature with SHA-256 of `data` by the key of `cert`.
  bool Verify(PCCERT_CONTEXT cert, const std::vector<BYTE>& data, const std::string& signature) {
    if (provider_ == 0 ||
        !::CryptImportPublicKeyInfo(provider_, kEncoding, &cert->pCertInfo->SubjectPublicKeyInfo, &key_) ||
        !::CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_) ||
        !::CryptHashData(hash_, data.data(), static_cast<DWORD>(data.size()), 0)) {
      return false;
    }
    // CryptoAPI takes the signature least significant byte first.
    std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
    return ::CryptVerifySignatureW(hash_, reversed.data(), static_cast<DWORD>(reversed.size()), key_, nullptr, 0) !=
           FALSE;
  }

 private:
  HCRYPTPROV provider_ = 0;
  HCRYPTKEY key_ = 0;
  HCRYPTHASH hash_ = 0;
};

// Authenticode's older form, as an Authenticode timestamp server answers: a
// SignerInfo whose message digest is that of the signer's signature value,
// with the time as its signing-time attribute. Checked here by hand, with
// RSA keys only: Wine's crypt32 cannot verify a countersignature.
std::optional<FILETIME> ReadCountersignature(const CRYPT_ATTR_BLOB& blob, const std::string& signature,
                                             HCERTSTORE signatureCerts, HCERTSTORE trusted,
                                             HCERTSTORE authorities) {
  DWORD size = 0;
  if (!::CryptDecodeObjectEx(kEncoding, PKCS7_SIGNER_INFO, blob.pbData, blob.cbData, 0, nullptr, nullptr, &size)) {
    return std::nullopt;
  }
  std::vector<BYTE> decoded(size);
  if (!::CryptDecodeObjectEx(kEncoding, PKCS7_SIGNER_INFO, blob.pbData, blob.cbData, 0, nullptr, decoded.data(),
                             &size)) {
    return std::nullopt;
  }
  const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(decoded.data());
  std::vector<BYTE> attributes;
  std::string value;
  if (std::strcmp(info->HashAlgorithm.pszObjId, kSha256Oid) != 0 ||
      (std::strcmp(info->HashEncryptionAlgorithm.pszObjId, szOID_RSA_RSA) != 0 &&
       std::strcmp(info->HashEncryptionAlgorithm.pszObjId, szOID_RSA_SHA256RSA) != 0) ||
      !SignedAttributesAndValue(blob, attributes, value)) {
    return std::nullopt;
  }
  // Over this signature's value, not another's.
  const CRYPT_ATTR_BLOB* digest = OnlyValue(info->AuthAttrs, szOID_RSA_messageDigest);
  DerElement digestValue;
  if (digest == nullptr || !ReadDer(digest->pbData, digest->pbData + digest->cbData, digestValue) ||
      digestValue.tag != 0x04 ||
      std::string(reinterpret_cast<const char*>(digestValue.content), digestValue.length) !=
          Sha256(reinterpret_cast<const unsigned char*>(signature.data()), signature.size())) {
    return std::nullopt;
  }
  const CRYPT_ATTR_BLOB* signingTime = OnlyValue(info->AuthAttrs, szOID_RSA_signingTime);
  FILETIME time{};
  DWORD timeSize = sizeof time;
  if (signingTime == nullptr || !::CryptDecodeObjectEx(kEncoding, X509_CHOICE_OF_TIME, signingTime->pbData,
                                                       signingTime->cbData, 0, nullptr, &time, &timeSize)) {
    return std::nullopt;
  }
  // The countersigner's certificate travels with the signature's own.
  CERT_INFO named{};
  named.Issuer = info->Issuer;
  named.SerialNumber = info->SerialNumber;
  std::unique_ptr<const CERT_CONTEXT, CertFree> authority(
      ::CertGetSubjectCertificateFromStore(signatureCerts, kEncoding, &named));
  RsaVerifier verifier;
  if (authority == nullptr || !verifier.Verify(authority.get(), attributes, value)) return std::nullopt;
  return Vouched(authority.get(), signatureCerts, time, trusted, authorities);
}

}  // namespace

std::optional<FILETIME> TimestampedTime(HCRYPTMSG message, HCERTSTORE signatureCerts, HCERTSTORE trusted,
                                        HCERTSTORE authorities) {
  std::string signature;
  if (message == nullptr || !SignatureValue(message, signature)) return std::nullopt;
  const std::vector<BYTE> attributes = Param(message, CMSG_SIGNER_UNAUTH_ATTR_PARAM, 0);
  if (attributes.empty()) return std::nullopt;
  const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data());
  // RFC 3161 tokens first, then countersignatures, as on Linux.
  for (const char* oid : {kRfc3161Oid, kCountersignatureOid}) {
    for (DWORD i = 0; i < list->cAttr; ++i) {
      if (std::strcmp(list->rgAttr[i].pszObjId, oid) != 0) continue;
      for (DWORD j = 0; j < list->rgAttr[i].cValue; ++j) {
        const CRYPT_ATTR_BLOB& value = list->rgAttr[i].rgValue[j];
        const std::optional<FILETIME> time =
            oid == kRfc3161Oid ? ReadToken(value, signature, signatureCerts, trusted, authorities)
                               : ReadCountersignature(value, signature, signatureCerts, trusted, authorities);
        if (time) return time;
      }
    }
  }
  return std::nullopt;
}

}  // namespace platform
