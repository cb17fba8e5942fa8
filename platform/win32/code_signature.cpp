#include "platform/code_signature.h"

#include <windows.h>

#include <optional>
#include <vector>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "platform/image_digest_algorithm.h"
#include "platform/image_reader.h"
#include "platform/pe_layout.h"
#include "platform/win32/certificate_chain.h"
#include "platform/win32/timestamp.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// The system's own check of the file: a signature that matches the image.
// Whom the system trusts does not matter here, only whether the signature
// itself holds, so a root the system does not know is no failure: the
// signer is judged against our certificates afterwards.
SignatureCheck SignatureMatchesImage(const std::wstring& path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // An expired signer or one for another use is no failure here either: our
  // chain check judges them, at the time of a trusted timestamp when there
  // is one, and says which it is.
  switch (result) {
    case ERROR_SUCCESS:
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_EXPIRED:
    case CERT_E_WRONG_USAGE: return SignatureCheck::kValid;
    case TRUST_E_BAD_DIGEST: return SignatureCheck::kDigestMismatch;
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN: return SignatureCheck::kMalformed;
    default: return SignatureCheck::kBadSignature;
  }
}

// The signing certificate of the file's embedded signature and the store of
// the certificates it carries.
class EmbeddedSigner {
 public:
  explicit EmbeddedSigner(const std::wstring& path) {
    DWORD encoding = 0;
    DWORD contentType = 0;
    DWORD formatType = 0;
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store_,
                            &message_, nullptr)) {
      return;
    }
    DWORD size = 0;
    if (!::CryptMsgGetParam(message_, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size)) return;
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    auto* info = reinterpret_cast<CERT_INFO*>(buffer.data());
    if (!::CryptMsgGetParam(message_, CMSG_SIGNER_CERT_INFO_PARAM, 0, info, &size)) return;
    signer_ = ::CertGetSubjectCertificateFromStore(store_, encoding, info);
  }
  ~EmbeddedSigner() {
    if (signer_ != nullptr) ::CertFreeCertificateContext(signer_);
    if (message_ != nullptr) ::CryptMsgClose(message_);
    if (store_ != nullptr) ::CertCloseStore(store_, 0);
  }
  EmbeddedSigner(const EmbeddedSigner&) = delete;
  EmbeddedSigner& operator=(const EmbeddedSigner&) = delete;

  PCCERT_CONTEXT signer() const { return signer_; }
  HCERTSTORE store() const { return store_; }
  HCRYPTMSG message() const { return message_; }

 private:
  HCERTSTORE store_ = nullptr;
  HCRYPTMSG message_ = nullptr;
  PCCERT_CONTEXT signer_ = nullptr;
};

// A certificate store, closed when done; null when none could be opened.
class Store {
 public:
  explicit Store(HCERTSTORE store) : store_(store) {}
  ~Store() {
    if (store_ != nullptr) ::CertCloseStore(store_, 0);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  HCERTSTORE get() const { return store_; }

 private:
  HCERTSTORE store_;
};

SignatureCheck FromLayout(PeParse parse) {
  switch (parse) {
    case PeParse::kSigned: return SignatureCheck::kValid;
    case PeParse::kNotPe: return SignatureCheck::kNotPe;
    case PeParse::kUnsigned: return SignatureCheck::kUnsigned;
    case PeParse::kMalformed: return SignatureCheck::kMalformed;
  }
  return SignatureCheck::kMalformed;
}

}  // namespace

// The signer is judged at the time a trusted timestamp states (an RFC 3161
// token or a countersignature), and otherwise now.
SignatureCheck CheckCodeSignature(const std::string& path, const TrustedCerts& trustedCerts,
                                  const std::string& timestampCertsPath) {
  const RandomAccessImage image(path);
  if (!image.ok()) return SignatureCheck::kUnreadable;
  const Store trusted(OpenTrustedStore(trustedCerts));
  // Said before anything about the file, as on Linux: no file could pass.
  if (trusted.get() == nullptr) return SignatureCheck::kNoTrustedCerts;
  // The layout rules shared with the Linux back end first: one signature
  // entry ending the file, nothing mapped inside the table. The system's
  // check lets a second entry or a section reaching into the table pass.
  PeLayout layout;
  const SignatureCheck layoutCheck = FromLayout(ReadPeLayout(image, layout));
  if (layoutCheck != SignatureCheck::kValid) return layoutCheck;
  // The system's check takes an image digest made with SHA-1, which can be
  // forged: the shared digest rule refuses it first, as on Linux.
  std::vector<unsigned char> signature(static_cast<std::size_t>(layout.signatureLength));
  if (!image.ReadAt(layout.signatureOffset, signature.data(), signature.size())) return SignatureCheck::kMalformed;
  const SignatureCheck algorithm = CheckImageDigestAlgorithm(signature.data(), signature.size());
  if (algorithm != SignatureCheck::kValid) return algorithm;
  const std::wstring file = Wide(path);
  const SignatureCheck matches = SignatureMatchesImage(file);
  if (matches != SignatureCheck::kValid) return matches;
  EmbeddedSigner embedded(file);
  if (embedded.signer() == nullptr) return SignatureCheck::kMalformed;
  // A missing or empty file only takes away authorities: the trusted
  // certificates still vouch for timestamps.
  const Store authorities(timestampCertsPath.empty() ? nullptr
                                                     : OpenTrustedStore(TrustedCerts::File(timestampCertsPath)));
  const std::optional<FILETIME> stamped =
      TimestampedTime(embedded.message(), embedded.store(), trusted.get(), authorities.get());
  return CheckSigner(embedded.signer(), embedded.store(), trusted.get(), stamped ? &*stamped : nullptr);
}

}  // namespace platform
