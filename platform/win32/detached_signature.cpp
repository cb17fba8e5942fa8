/*
 * Checks a detached signature over some content: a decoder from the Windows message API takes the
 * signature, then the content it covers. The result comes from gates in a fixed order, and the
 * first one that fails decides it: usable trusted certificates, a well-formed message with one
 * signer, strong algorithms and the data content type, the signer's certificate, the signature
 * itself, and last CheckSigner on that certificate. Small owning classes hold the message and the
 * stores until the verdict is back.
 */
#include "platform/detached_signature.h"

#include <windows.h>

#include <wincrypt.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win32/certificate_chain.h"

namespace platform {
namespace {

// CryptoAPI packs two encodings in one value: the low word is for certificates, the high word for
// messages.
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// A message parameter's bytes, in memory aligned for the structures some are.
std::vector<BYTE> Param(HCRYPTMSG message, DWORD type) {
  DWORD size = 0;
  // The first call only asks for the size. An empty result stands for a parameter that is absent,
  // empty or failed to read.
  if (!::CryptMsgGetParam(message, type, 0, nullptr, &size) || size == 0) return {};
  std::vector<BYTE> bytes(size);
  if (!::CryptMsgGetParam(message, type, 0, bytes.data(), &size)) return {};
  // The second call may write fewer bytes than the first one announced.
  bytes.resize(size);
  return bytes;
}

bool IsOneOf(const char* oid, std::initializer_list<const char*> oids) {
  for (const char* candidate : oids) {
    if (oid != nullptr && std::strcmp(oid, candidate) == 0) return true;
  }
  return false;
}

// The one signer made its signature with SHA-256 or stronger over the data
// content type, as on Linux: MD5 and SHA-1 collide, and another content type
// would let a signature made for something else pass as one over the manifest.
SignatureCheck DigestAndContentType(HCRYPTMSG message) {
  std::vector<BYTE> type = Param(message, CMSG_INNER_CONTENT_TYPE_PARAM);
  // The terminator makes even a failed, empty read a valid C string, which then fails the
  // comparison.
  type.push_back(0);
  if (std::strcmp(reinterpret_cast<const char*>(type.data()), szOID_RSA_data) != 0) {
    return SignatureCheck::kNotOverData;
  }
  const std::vector<BYTE> info = Param(message, CMSG_SIGNER_INFO_PARAM);
  if (info.empty()) return SignatureCheck::kMalformed;
  // The structure's pointers lead into `info`, so that buffer must outlive `signer`.
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(info.data());
  const char* digest = signer->HashAlgorithm.pszObjId;
  const char* signature = signer->HashEncryptionAlgorithm.pszObjId;
  if (!IsOneOf(digest, {"2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.2", "2.16.840.1.101.3.4.2.3"})) {
    return SignatureCheck::kUnsupportedDigest;
  }
  // A signature algorithm that names its own digest must name a strong one.
  if (!IsOneOf(signature, {szOID_RSA_RSA, szOID_ECC_PUBLIC_KEY, "1.2.840.113549.1.1.11", "1.2.840.113549.1.1.12",
                           "1.2.840.113549.1.1.13", "1.2.840.10045.4.3.2", "1.2.840.10045.4.3.3",
                           "1.2.840.10045.4.3.4"})) {
    return SignatureCheck::kUnsupportedDigest;
  }
  // Signed attributes must say the content is data too.
  static const BYTE kDataOidDer[] = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, 0x01};
  // A message without signed attributes skips this loop and passes on its inner content type
  // alone.
  for (DWORD i = 0; i < signer->AuthAttrs.cAttr; ++i) {
    const CRYPT_ATTRIBUTE& attribute = signer->AuthAttrs.rgAttr[i];
    if (std::strcmp(attribute.pszObjId, szOID_RSA_contentType) != 0) continue;
    // Exactly one value is allowed; the length is compared first so that memcmp reads no further
    // than the value.
    if (attribute.cValue != 1 || attribute.rgValue[0].cbData != sizeof kDataOidDer ||
        std::memcmp(attribute.rgValue[0].pbData, kDataOidDer, sizeof kDataOidDer) != 0) {
      return SignatureCheck::kNotOverData;
    }
  }
  return SignatureCheck::kValid;
}

// The decoded message and what it owns, closed in reverse order.
class DetachedMessage {
 public:
  DetachedMessage() : message_(::CryptMsgOpenToDecode(kEncoding, CMSG_DETACHED_FLAG, 0, 0, nullptr, nullptr)) {}
  ~DetachedMessage() {
    if (signer_ != nullptr) ::CertFreeCertificateContext(signer_);
    if (carried_ != nullptr) ::CertCloseStore(carried_, 0);
    if (message_ != nullptr) ::CryptMsgClose(message_);
  }
  DetachedMessage(const DetachedMessage&) = delete;
  DetachedMessage& operator=(const DetachedMessage&) = delete;

  HCRYPTMSG get() const { return message_; }
  HCERTSTORE carried() const { return carried_; }
  PCCERT_CONTEXT signer() const { return signer_; }

  // The certificates the message carries and, among them, its signer's.
  void FindSigner() {
    // The signer is looked up by the issuer and serial number in the message. On failure signer_
    // stays null, which the caller reports as malformed.
    carried_ = ::CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message_);
    DWORD infoSize = 0;
    if (carried_ == nullptr || !::CryptMsgGetParam(message_, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &infoSize)) {
      return;
    }
    std::vector<BYTE> buffer(infoSize);
    auto* info = reinterpret_cast<CERT_INFO*>(buffer.data());
    if (::CryptMsgGetParam(message_, CMSG_SIGNER_CERT_INFO_PARAM, 0, info, &infoSize)) {
      signer_ = ::CertGetSubjectCertificateFromStore(carried_, kEncoding, info);
    }
  }

 private:
  HCRYPTMSG message_ = nullptr;
  HCERTSTORE carried_ = nullptr;
  PCCERT_CONTEXT signer_ = nullptr;
};

// Owns the store made from the trusted certificates; the caller takes a null store to mean there
// is nothing to check against.
class TrustedStore {
 public:
  explicit TrustedStore(const TrustedCerts& trusted) : store_(OpenTrustedStore(trusted)) {}
  ~TrustedStore() {
    if (store_ != nullptr) ::CertCloseStore(store_, 0);
  }
  TrustedStore(const TrustedStore&) = delete;
  TrustedStore& operator=(const TrustedStore&) = delete;
  HCERTSTORE get() const { return store_; }

 private:
  HCERTSTORE store_;
};

}  // namespace

SignatureCheck CheckDetachedSignature(const std::string& content, const std::string& signatureDer,
                                      const TrustedCerts& trusted) {
  const TrustedStore roots(trusted);
  if (roots.get() == nullptr) return SignatureCheck::kNoTrustedCerts;
  DetachedMessage message;
  DWORD type = 0;
  DWORD size = sizeof type;
  DWORD signers = 0;
  DWORD signersSize = sizeof signers;
  // With a detached message the first final update ends the signature and the second ends the
  // content, so their order matters. Just one signer is accepted because the parameter reads ask
  // for index 0 only.
  if (message.get() == nullptr ||
      !::CryptMsgUpdate(message.get(), reinterpret_cast<const BYTE*>(signatureDer.data()),
                        static_cast<DWORD>(signatureDer.size()), TRUE) ||
      !::CryptMsgUpdate(message.get(), reinterpret_cast<const BYTE*>(content.data()),
                        static_cast<DWORD>(content.size()), TRUE) ||
      !::CryptMsgGetParam(message.get(), CMSG_TYPE_PARAM, 0, &type, &size) || type != CMSG_SIGNED ||
      !::CryptMsgGetParam(message.get(), CMSG_SIGNER_COUNT_PARAM, 0, &signers, &signersSize) || signers != 1) {
    return SignatureCheck::kMalformed;
  }
  const SignatureCheck form = DigestAndContentType(message.get());
  if (form != SignatureCheck::kValid) return form;
  message.FindSigner();
  if (message.signer() == nullptr) return SignatureCheck::kMalformed;
  // The signature over exactly these bytes, by the signer's key.
  if (!::CryptMsgControl(message.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE, message.signer()->pCertInfo)) {
    return SignatureCheck::kBadSignature;
  }
  // A good signature proves only that the certificate's key made it; whether that certificate
  // counts is decided here.
  return CheckSigner(message.signer(), message.carried(), roots.get());
}

}  // namespace platform
