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

// When the timestamp cases say a signature was made: 2020-06-01 00:00 UTC,
// inside `lapsed`'s year of validity and long before today.
constexpr long long kPastSigningTime = 1590969600;

struct SigningCerts {
  std::string caCert;     // the trusted CA, valid since 2019
  CertPair signer;        // code signing, issued by the CA
  CertPair webServer;     // issued by the CA for TLS servers only
  CertPair expired;       // code signing, issued by the CA, expired yesterday
  CertPair stranger;      // code signing, issued by a CA nobody trusts
  std::string emptyFile;  // a PEM file without any certificate

  CertPair lapsed;             // code signing, issued by the CA, valid only during 2020
  CertPair early;              // code signing, issued by the CA, valid only from 10 days on
  CertPair timestamper;        // time stamping, issued by the CA, valid since 2019
  CertPair lateTimestamper;    // time stamping, issued by the CA, valid only since 2021
  CertPair strangeTimestamper; // time stamping, issued by the CA nobody trusts
  std::string timestampCaCert; // a CA of timestamp authorities only, valid since 2019
  CertPair ownTimestamper;     // time stamping, issued by that CA

  CertPair weakKey;            // code signing with an RSA key of 1024 bits, issued by the CA
  CertPair sha1Signed;         // code signing, its certificate signed by the CA with SHA-1
  std::string rsaCaCert;       // an RSA CA (2048 bits), valid since 2019
  CertPair rsaSigner;          // code signing, RSA 2048, issued by the RSA CA with SHA-256
  CertPair md5Signed;          // the same, its certificate signed with MD5
  CertPair signingTimestamper; // code signing and time stamping (critical) in one, issued by the CA,
                               // valid only during 2020
  CertPair weakTimestamper;     // time stamping with an RSA key of 1024 bits, issued by the CA, valid since 2019
  CertPair laxTimestamper;     // time stamping not marked critical, issued by the CA, valid since 2019
};

// Made on first use; later calls return the same files.
const SigningCerts& Certs();

struct SignOptions {
  // An RFC 3161 timestamp made by osslsigncode itself with this authority's
  // key, at `time`; none when null.
  const CertPair* rfc3161Authority = nullptr;
  // An Authenticode timestamp server (see timestamp_server.h); none when empty.
  std::string timestampUrl;
  long long time = 0;  // the signing and timestamp time; 0: now
  bool nest = false;   // add the signature nested in the one `in` carries
  // osslsigncode -h: the image digest's algorithm and the signer's.
  std::string digest = "sha256";
};

// The bytes of MinimalPe() signed by `signer`, or unsigned when it is null;
// empty when signing fails. `scratchDir` holds the files of the signing.
std::string MinimalPeSignedBy(const std::string& scratchDir, const CertPair* signer);

// Signs `in` into `out` (SHA-256 unless `options` say) with osslsigncode. False when it fails.
bool SignFile(const std::string& in, const std::string& out, const CertPair& signer,
              const SignOptions& options = {});

// Exit status of `osslsigncode verify` of `file` against the CA file
// `caFile`, and `tsaCaFile` for timestamps (the CA file when empty).
int OsslsigncodeVerify(const std::string& file, const std::string& caFile,
                       const std::string& tsaCaFile = std::string());

}  // namespace testing_support
