#include "platform/linux/signer_trust.h"

#include <cstdint>

#include <openssl/x509v3.h>

namespace platform {
namespace {

bool AllowsCodeSigning(X509* cert, bool leaf) {
  const std::uint32_t flags = X509_get_extension_flags(cert);
  if (leaf) {
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE) == 0) {
      return false;
    }
    // The signer must say it is for code signing: a web server's certificate from
    // the same CA must not be able to sign programs.
    return (flags & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) != 0;
  }
  // A CA that limits what its certificates are for must include code signing.
  return (flags & EXFLAG_XKUSAGE) == 0 ||
         (X509_get_extended_key_usage(cert) & (XKU_CODE_SIGN | XKU_ANYEKU)) != 0;
}

}  // namespace

SignatureCheck CheckSignerChain(X509* signer, STACK_OF(X509) * untrusted, X509_STORE* trusted) {
  X509StoreCtx ctx(X509_STORE_CTX_new());
  if (ctx == nullptr || X509_STORE_CTX_init(ctx.get(), trusted, signer, untrusted) != 1) {
    return SignatureCheck::kUntrusted;
  }
  // OpenSSL has no code-signing purpose; the key usages are checked below.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_ANY);
  // A publisher's own certificate in the trusted file is an anchor by itself.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_verify_cert(ctx.get()) != 1) {
    const int error = X509_STORE_CTX_get_error(ctx.get());
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID
               ? SignatureCheck::kOutOfDate
               : SignatureCheck::kUntrusted;
  }
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    if (!AllowsCodeSigning(sk_X509_value(chain, i), i == 0)) return SignatureCheck::kNotForCodeSigning;
  }
  return SignatureCheck::kValid;
}

}  // namespace platform
