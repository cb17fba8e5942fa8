#include "platform/win32/certificate_chain.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kEnd[] = "-----END CERTIFICATE-----";

bool ReadText(const std::string& path, std::string& text) {
  FileHandle file = OpenFileForRead(path);
  if (!file) return false;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  return std::ferror(file.get()) == 0;
}

// Adds every PEM certificate of `text`; how many were added.
int AddPemCertificates(const std::string& text, HCERTSTORE store) {
  int added = 0;
  for (std::size_t begin = text.find(kBegin); begin != std::string::npos; begin = text.find(kBegin, begin + 1)) {
    const std::size_t end = text.find(kEnd, begin);
    if (end == std::string::npos) break;
    const std::string block = text.substr(begin, end + std::strlen(kEnd) - begin);
    DWORD size = 0;
    if (!::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                               der.data(), &size, nullptr, nullptr) &&
        ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                           CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      ++added;
    }
  }
  return added;
}

bool AllowsCodeSigning(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!::CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) return false;
  std::vector<BYTE> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  if (!::CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return false;
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
    if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0) return true;
  }
  return false;
}

// RFC 3161: the extension is critical and names time stamping alone, so a
// publisher's certificate cannot vouch for the time of its own signatures.
bool IsTimestampAuthorityOnly(PCCERT_CONTEXT certificate) {
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension =
      ::CertFindExtension(szOID_ENHANCED_KEY_USAGE, info->cExtension, info->rgExtension);
  if (extension == nullptr || !extension->fCritical) return false;
  DWORD size = 0;
  if (!::CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size)) return false;
  std::vector<BYTE> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  return ::CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size) &&
         usage->cUsageIdentifier == 1 &&
         std::strcmp(usage->rgpszUsageIdentifier[0], szOID_PKIX_KP_TIMESTAMP_SIGNING) == 0;
}

// OpenSSL's security level 2, as the Linux back end judges chains: 112 bits
// of strength, so no RSA or DSA key under 2048 bits (EC keys of 224 bits and
// more), and no certificate signed with MD5 or SHA-1.
bool KeyStrongEnough(PCCERT_CONTEXT certificate) {
  const CERT_PUBLIC_KEY_INFO& key = certificate->pCertInfo->SubjectPublicKeyInfo;
  const DWORD bits = ::CertGetPublicKeyLength(kEncoding, const_cast<CERT_PUBLIC_KEY_INFO*>(&key));
  const bool elliptic = std::strcmp(key.Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0;
  return bits >= (elliptic ? 224u : 2048u);
}

bool SignedWithStrongDigest(PCCERT_CONTEXT certificate) {
  static const char* const kStrong[] = {
      "1.2.840.113549.1.1.11", "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13",  // sha256/384/512 RSA
      "1.2.840.10045.4.3.2",   "1.2.840.10045.4.3.3",   "1.2.840.10045.4.3.4",    // ECDSA with SHA-2
  };
  const char* algorithm = certificate->pCertInfo->SignatureAlgorithm.pszObjId;
  for (const char* strong : kStrong) {
    if (std::strcmp(algorithm, strong) == 0) return true;
  }
  return false;
}

// What the chain engine found wrong with one certificate, as the reason.
SignatureCheck FromTrustErrors(DWORD errors) {
  if ((errors & CERT_TRUST_IS_NOT_TIME_VALID) != 0) return SignatureCheck::kOutOfDate;
  if ((errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0) return SignatureCheck::kNotForCodeSigning;
  if ((errors & CERT_TRUST_HAS_WEAK_SIGNATURE) != 0) return SignatureCheck::kWeakCertificate;
  return SignatureCheck::kUntrusted;
}

class ChainEngine {
 public:
  explicit ChainEngine(HCERTSTORE roots) {
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof config;
    config.hExclusiveRoot = roots;
    // No fetching of missing certificates or revocation lists from the network.
    config.dwFlags = CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;
    if (!::CertCreateCertificateChainEngine(&config, &engine_)) engine_ = nullptr;
  }
  ~ChainEngine() {
    if (engine_ != nullptr) ::CertFreeCertificateChainEngine(engine_);
  }
  ChainEngine(const ChainEngine&) = delete;
  ChainEngine& operator=(const ChainEngine&) = delete;
  HCERTCHAINENGINE get() const { return engine_; }

 private:
  HCERTCHAINENGINE engine_ = nullptr;
};

}  // namespace

HCERTSTORE OpenTrustedStore(const TrustedCerts& trusted) {
  std::string text;
  if (trusted.form == TrustedCerts::Form::kPemText) {
    text = trusted.value;
  } else if (!ReadText(trusted.value, text)) {
    return nullptr;
  }
  HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (store == nullptr) return nullptr;
  if (AddPemCertificates(text, store) == 0) {
    ::CertCloseStore(store, 0);
    return nullptr;
  }
  return store;
}

SignatureCheck CheckSigner(PCCERT_CONTEXT signer, HCERTSTORE intermediates, HCERTSTORE trusted,
                           const FILETIME* at, SignerUse use) {
  if (signer == nullptr) return SignatureCheck::kMalformed;
  if (trusted == nullptr) return SignatureCheck::kNoTrustedCerts;
  if (use == SignerUse::kCodeSigning ? !AllowsCodeSigning(signer) : !IsTimestampAuthorityOnly(signer)) {
    return SignatureCheck::kNotForCodeSigning;
  }
  ChainEngine engine(trusted);
  if (engine.get() == nullptr) return SignatureCheck::kUntrusted;
  LPSTR usage[] = {const_cast<LPSTR>(use == SignerUse::kCodeSigning ? szOID_PKIX_KP_CODE_SIGNING
                                                                      : szOID_PKIX_KP_TIMESTAMP_SIGNING)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  FILETIME when{};
  if (at != nullptr) when = *at;
  if (!::CertGetCertificateChain(engine.get(), signer, at != nullptr ? &when : nullptr, intermediates, &para, 0,
                                 nullptr, &chain)) {
    return SignatureCheck::kUntrusted;
  }
  // From the signer up, every certificate must be sound (valid then, allowed
  // to sign code, its signature good) until one of ours is met: a trusted CA
  // that is not self-signed, or the publisher's own certificate, ends the
  // chain there, so what lies above it (the chain may end in a root nobody
  // trusts, or before one) does not count. Revocation is not asked for.
  constexpr DWORD kAboveOurs = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                               CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  // Never met one of ours: whatever else is wrong, the signer is a stranger.
  SignatureCheck check = SignatureCheck::kUntrusted;
  if (chain->cChain > 0) {
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    for (DWORD i = 0; i < simple->cElement; ++i) {
      const CERT_CHAIN_ELEMENT* element = simple->rgpElement[i];
      const DWORD errors = element->TrustStatus.dwErrorStatus & ~kAboveOurs;
      if (errors != 0) {
        check = FromTrustErrors(errors);
        break;
      }
      if (!KeyStrongEnough(element->pCertContext)) {
        check = SignatureCheck::kWeakCertificate;
        break;
      }
      PCCERT_CONTEXT ours = ::CertFindCertificateInStore(trusted, kEncoding, 0, CERT_FIND_EXISTING,
                                                         element->pCertContext, nullptr);
      // An anchor of ours vouches by being ours, not by its own signature,
      // as OpenSSL does not judge a trust anchor's signature either.
      if (ours == nullptr && !SignedWithStrongDigest(element->pCertContext)) {
        check = SignatureCheck::kWeakCertificate;
        break;
      }
      if (ours != nullptr) {
        ::CertFreeCertificateContext(ours);
        check = SignatureCheck::kValid;
        break;
      }
    }
  }
  ::CertFreeCertificateChain(chain);
  return check;
}

}  // namespace platform
