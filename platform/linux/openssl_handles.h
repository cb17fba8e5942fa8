// Owning handles for the OpenSSL objects the signature check uses.
#pragma once

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace platform {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct Pkcs7Free {
  void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct X509StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct X509StoreCtxFree {
  void operator()(X509_STORE_CTX* ctx) const { X509_STORE_CTX_free(ctx); }
};
struct X509SigFree {
  void operator()(X509_SIG* sig) const { X509_SIG_free(sig); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct X509StackFree {
  void operator()(STACK_OF(X509) * certs) const { sk_X509_free(certs); }
};

using Bio = std::unique_ptr<BIO, BioFree>;
using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Free>;
using X509Cert = std::unique_ptr<X509, X509Free>;
using X509Store = std::unique_ptr<X509_STORE, X509StoreFree>;
using X509StoreCtx = std::unique_ptr<X509_STORE_CTX, X509StoreCtxFree>;
using X509Sig = std::unique_ptr<X509_SIG, X509SigFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
// A stack that does not own its certificates (PKCS7_get0_signers).
using X509View = std::unique_ptr<STACK_OF(X509), X509StackFree>;

}  // namespace platform
