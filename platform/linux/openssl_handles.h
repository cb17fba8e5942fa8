// Owning handles for the OpenSSL objects the signature check uses.
#pragma once

#include <memory>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

namespace platform {

// Each deleter is an empty type, so a handle is no larger than the raw pointer, and unique_ptr
// skips the call for null. BIO_free releases a single BIO, not a chain.
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
// Frees the whole structure, so pointers borrowed from inside it end with it.
struct Pkcs7Free {
  void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};
struct Pkcs7SignerInfoFree {
  void operator()(PKCS7_SIGNER_INFO* signer) const { PKCS7_SIGNER_INFO_free(signer); }
};
// Certificates are reference counted: this drops one reference, so a handle must hold one of its
// own, not a borrowed pointer.
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
// Also counted; the store lives on while another reference is held.
struct X509StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
// The context doesn't own the store or certificate it was set up with, so they must outlive it.
struct X509StoreCtxFree {
  void operator()(X509_STORE_CTX* ctx) const { X509_STORE_CTX_free(ctx); }
};
struct X509SigFree {
  void operator()(X509_SIG* sig) const { X509_SIG_free(sig); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// Leaves the library's built-in objects alone and frees only those allocated dynamically.
struct Asn1ObjectFree {
  void operator()(ASN1_OBJECT* object) const { ASN1_OBJECT_free(object); }
};
struct TstInfoFree {
  void operator()(TS_TST_INFO* info) const { TS_TST_INFO_free(info); }
};
// Memory from OpenSSL's allocator must go back through OPENSSL_free, not delete or free.
struct OpenSslBytesFree {
  void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};

using Bio = std::unique_ptr<BIO, BioFree>;
using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Free>;
using Pkcs7SignerInfo = std::unique_ptr<PKCS7_SIGNER_INFO, Pkcs7SignerInfoFree>;
using X509Cert = std::unique_ptr<X509, X509Free>;
using X509Store = std::unique_ptr<X509_STORE, X509StoreFree>;
using X509StoreCtx = std::unique_ptr<X509_STORE_CTX, X509StoreCtxFree>;
using X509Sig = std::unique_ptr<X509_SIG, X509SigFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Asn1Object = std::unique_ptr<ASN1_OBJECT, Asn1ObjectFree>;
using TstInfo = std::unique_ptr<TS_TST_INFO, TstInfoFree>;
// What i2d and ASN1_item_i2d allocate.
using OpenSslBytes = std::unique_ptr<unsigned char, OpenSslBytesFree>;

}  // namespace platform
