#include "platform/detached_signature.h"

#include <windows.h>

#include <wincrypt.h>

#include "platform/win32/certificate_chain.h"

namespace platform {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

}  // namespace

bool HasValidDetachedSignature(const std::string& content, const std::string& signatureDer,
                               const TrustedCerts& trusted) {
  HCRYPTMSG message = ::CryptMsgOpenToDecode(kEncoding, CMSG_DETACHED_FLAG, 0, 0, nullptr, nullptr);
  if (message == nullptr) return false;
  bool valid = false;
  HCERTSTORE carried = nullptr;
  PCCERT_CONTEXT signer = nullptr;
  HCERTSTORE roots = nullptr;
  DWORD type = 0;
  DWORD size = sizeof type;
  DWORD signers = 0;
  DWORD signersSize = sizeof signers;
  if (::CryptMsgUpdate(message, reinterpret_cast<const BYTE*>(signatureDer.data()),
                       static_cast<DWORD>(signatureDer.size()), TRUE) &&
      ::CryptMsgUpdate(message, reinterpret_cast<const BYTE*>(content.data()), static_cast<DWORD>(content.size()),
                       TRUE) &&
      ::CryptMsgGetParam(message, CMSG_TYPE_PARAM, 0, &type, &size) && type == CMSG_SIGNED &&
      ::CryptMsgGetParam(message, CMSG_SIGNER_COUNT_PARAM, 0, &signers, &signersSize) && signers == 1) {
    carried = ::CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message);
    DWORD infoSize = 0;
    if (carried != nullptr && ::CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &infoSize)) {
      std::string buffer(infoSize, '\0');
      auto* info = reinterpret_cast<CERT_INFO*>(buffer.data());
      if (::CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, info, &infoSize)) {
        signer = ::CertGetSubjectCertificateFromStore(carried, kEncoding, info);
      }
    }
    // The signature over exactly these bytes, by the signer's key.
    if (signer != nullptr &&
        ::CryptMsgControl(message, 0, CMSG_CTRL_VERIFY_SIGNATURE, signer->pCertInfo)) {
      roots = OpenTrustedStore(trusted);
      valid = IsTrustedSigner(signer, carried, roots);
    }
  }
  if (roots != nullptr) ::CertCloseStore(roots, 0);
  if (signer != nullptr) ::CertFreeCertificateContext(signer);
  if (carried != nullptr) ::CertCloseStore(carried, 0);
  ::CryptMsgClose(message);
  return valid;
}

}  // namespace platform
