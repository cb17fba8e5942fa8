// Signed-program fixtures: the PE image of minimal_pe.h, certificates made
// with OpenSSL once per test program run, signatures made with osslsigncode.
#pragma once

#include <string>

#include "tests/support/minimal_pe.h"

namespace testing_support {

// Key and certificate files (PEM) in a directory that lives as long as the process.
struct CertPair {
  std::string cert;
  std::string key;
};

struct SigningCerts {
  std::string caCert;     // the trusted CA
  CertPair signer;        // code signing, issued by the CA
  CertPair webServer;     // issued by the CA for TLS servers only
  CertPair expired;       // code signing, issued by the CA, expired yesterday
  CertPair stranger;      // code signing, issued by a CA nobody trusts
  std::string emptyFile;  // a PEM file without any certificate
};

// Made on first use; later calls return the same files.
const SigningCerts& Certs();

// Signs `in` into `out` (SHA-256) with osslsigncode. False when it fails.
bool SignFile(const std::string& in, const std::string& out, const CertPair& signer);

// The bytes of MinimalPe() signed by `signer`, or unsigned when it is null;
// empty when signing fails. `scratchDir` holds the files of the signing.
std::string MinimalPeSignedBy(const std::string& scratchDir, const CertPair* signer);

// Exit status of `osslsigncode verify` of `file` against the CA file `caFile`.
int OsslsigncodeVerify(const std::string& file, const std::string& caFile);

}  // namespace testing_support
