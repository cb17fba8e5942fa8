#include "platform/linux/certificate_chain.h"

#include <cstdint>
#include <memory>

#include <openssl/x509v3.h>

#include "platform/linux/openssl_handles.h"

namespace platform {
namespace {

constexpr int kSecurityLevel = 2;

struct ExtendedKeyUsageFree {
  void operator()(EXTENDED_KEY_USAGE* usages) const { EXTENDED_KEY_USAGE_free(usages); }
};
using ExtendedKeyUsage = std::unique_ptr<EXTENDED_KEY_USAGE, ExtendedKeyUsageFree>;

std::uint32_t ExtendedUsageBit(CertificateUse use) {
  return use == CertificateUse::kCodeSigning ? XKU_CODE_SIGN : XKU_TIMESTAMP;
}

// RFC 3161: the authority's extended key usage is critical and names time
// stamping and nothing else.
bool IsTimestampAuthorityOnly(X509* cert) {
  int critical = 0;
  ExtendedKeyUsage usages(
      static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, &critical, nullptr)));
  return usages != nullptr && critical == 1 && sk_ASN1_OBJECT_num(usages.get()) == 1 &&
         OBJ_obj2nid(sk_ASN1_OBJECT_value(usages.get(), 0)) == NID_time_stamp;
}

bool AllowsUse(X509* cert, bool leaf, CertificateUse use) {
  const std::uint32_t flags = X509_get_extension_flags(cert);
  const std::uint32_t wanted = ExtendedUsageBit(use);
  if (leaf) {
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE) == 0) {
      return false;
    }
    if (use == CertificateUse::kTimestamping) return IsTimestampAuthorityOnly(cert);
    // The leaf must say what it is for: a web server's certificate from the
    // same CA must not be able to sign programs or vouch for their time.
    return (flags & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(cert) & wanted) != 0;
  }
  // A CA that limits what its certificates are for must include this use.
  return (flags & EXFLAG_XKUSAGE) == 0 || (X509_get_extended_key_usage(cert) & (wanted | XKU_ANYEKU)) != 0;
}

}  // namespace

ChainCheck CheckChain(X509* leaf, STACK_OF(X509) * untrusted, X509_STORE* anchors, std::time_t at,
                      CertificateUse use) {
  X509StoreCtx ctx(X509_STORE_CTX_new());
  if (leaf == nullptr || anchors == nullptr || ctx == nullptr ||
      X509_STORE_CTX_init(ctx.get(), anchors, leaf, untrusted) != 1) {
    return ChainCheck::kUntrusted;
  }
  // OpenSSL's purposes do not fit Authenticode; the usages are checked below.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_ANY);
  // A publisher's or a timestamp authority's own certificate in a trusted file
  // is an anchor by itself.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  X509_VERIFY_PARAM_set_time(param, at);
  // 112 bits of strength for every key and certificate signature of the chain.
  X509_VERIFY_PARAM_set_auth_level(param, kSecurityLevel);
  if (X509_verify_cert(ctx.get()) != 1) {
    switch (X509_STORE_CTX_get_error(ctx.get())) {
      case X509_V_ERR_CERT_HAS_EXPIRED:
      case X509_V_ERR_CERT_NOT_YET_VALID: return ChainCheck::kOutOfDate;
      case X509_V_ERR_EE_KEY_TOO_SMALL:
      case X509_V_ERR_CA_KEY_TOO_SMALL:
      case X509_V_ERR_CA_MD_TOO_WEAK: return ChainCheck::kWeak;
      default: return ChainCheck::kUntrusted;
    }
  }
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    if (!AllowsUse(sk_X509_value(chain, i), i == 0, use)) return ChainCheck::kWrongUse;
  }
  return ChainCheck::kValid;
}

SignatureCheck FromChain(ChainCheck check) {
  switch (check) {
    case ChainCheck::kValid: return SignatureCheck::kValid;
    case ChainCheck::kUntrusted: return SignatureCheck::kUntrusted;
    case ChainCheck::kOutOfDate: return SignatureCheck::kOutOfDate;
    case ChainCheck::kWrongUse: return SignatureCheck::kNotForCodeSigning;
    case ChainCheck::kWeak: return SignatureCheck::kWeakCertificate;
  }
  return SignatureCheck::kUntrusted;
}

}  // namespace platform
