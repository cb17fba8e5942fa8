#include "platform/linux/certificate_chain.h"

#include <cstdint>

#include <openssl/x509v3.h>

#include "platform/linux/openssl_handles.h"

namespace platform {
namespace {

std::uint32_t ExtendedUsageBit(CertificateUse use) {
  return use == CertificateUse::kCodeSigning ? XKU_CODE_SIGN : XKU_TIMESTAMP;
}

bool AllowsUse(X509* cert, bool leaf, CertificateUse use) {
  const std::uint32_t flags = X509_get_extension_flags(cert);
  const std::uint32_t wanted = ExtendedUsageBit(use);
  if (leaf) {
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE) == 0) {
      return false;
    }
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
  if (X509_verify_cert(ctx.get()) != 1) {
    const int error = X509_STORE_CTX_get_error(ctx.get());
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID
               ? ChainCheck::kOutOfDate
               : ChainCheck::kUntrusted;
  }
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    if (!AllowsUse(sk_X509_value(chain, i), i == 0, use)) return ChainCheck::kWrongUse;
  }
  return ChainCheck::kValid;
}

}  // namespace platform
