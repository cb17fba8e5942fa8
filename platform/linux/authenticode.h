// Authenticode verification of a PE image with OpenSSL: the image digest the
// signature carries must match the image, the signature must verify, and the
// signer must chain to a trusted certificate and be meant for code signing.
// Pure computation: callable from any thread.
#pragma once

#include <string>

#include "platform/code_signature.h"
#include "platform/signature_check.h"
#include "platform/linux/image_reader.h"
#include "platform/linux/openssl_handles.h"

namespace platform {

// The trust anchors: every certificate in the PEM file or text counts, whether
// a CA or the publisher's own certificate. Null when there is no certificate.
X509Store LoadTrustedCertificates(const TrustedCerts& trusted);

// Each signature is judged at the time a timestamp on it states, when the
// timestamp's authority chains to `trusted` or to `timestampAuthorities` (may
// be null), and otherwise at the current time. Besides the first signature,
// the signatures nested in it count too: the image passes when one of them
// passes the whole check. When none does, the first one's failure is given.
SignatureCheck VerifyAuthenticode(const ImageReader& image, X509_STORE* trusted,
                                  X509_STORE* timestampAuthorities = nullptr);

}  // namespace platform
