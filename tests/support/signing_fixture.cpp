/*
 * Builds certificate chains in memory with OpenSSL, writes them as PEM files into a sandbox, and
 * runs the osslsigncode command on those files to sign and verify programs. The first call of
 * Certs() constructs a CertStore, whose constructor makes each issuer before the certificates it
 * signs; later calls hand back the same paths. SignFile and OsslsigncodeVerify deal in paths alone
 * and learn the outcome from the exit status that Run extracts. The key objects are therefore
 * needed only while the store is being built.
 */
#include "tests/support/signing_fixture.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "tests/support/sandbox.h"

namespace testing_support {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Key and certificate stay together because an issuer supplies both when the next certificate is
// made: its subject name and identifier come from the certificate, the signature from the key.
struct Issued {
  Key key;
  Cert cert;
};

// `value` is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". X509_add_ext stores a
// copy, so the extension built here is freed afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context lets a value refer to the two certificates: "hash" reads the subject's public key,
  // "keyid:always" the issuer's subject key identifier. Both must be in place before such an
  // extension is added.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (extension == nullptr) throw std::runtime_error("bad extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Seconds since the epoch of midnight UTC on 1 January of `year`.
std::time_t NewYear(int year) {
  // tm_year counts from 1900 and the month from 0, so the zeroed month is January. 2020 gives
  // tm_year 120 and the result 1577836800. timegm reads the fields as UTC, where mktime would
  // shift them by the local time zone.
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mday = 1;
  return ::timegm(&date);
}

std::time_t DaysFromNow(long days) { return std::time(nullptr) + days * 86400; }

// How a certificate is made beyond its name, issuer, use and validity.
struct Making {
  int rsaBits = 0;                     // an RSA key of this size; 0: EC P-256
  const EVP_MD* digest = EVP_sha256(); // what the issuer signs it with
};

// EC keys: made in microseconds, so a fresh set per test program costs nothing.
// `extendedUsage` null makes a CA.
Issued MakeCert(const char* name, const Issued* issuer, const char* extendedUsage,
                std::time_t notBefore = DaysFromNow(-1), std::time_t notAfter = DaysFromNow(365),
                const Making& making = Making()) {
  // One counter serves all issuers. A PKCS #7 signature names its signer by issuer name and serial
  // number, and since two CAs here share a name, counting per CA would make those pairs collide.
  static long serial = 1;
  Issued made{Key(making.rsaBits != 0 ? EVP_RSA_gen(making.rsaBits) : EVP_EC_gen("P-256")), Cert(X509_new())};
  X509* cert = made.cert.get();
  X509_set_version(cert, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  ASN1_TIME_set(X509_getm_notBefore(cert), notBefore);
  ASN1_TIME_set(X509_getm_notAfter(cert), notAfter);
  // The first -1 has OpenSSL measure the null-terminated name, the second appends the entry at the
  // end.
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // Without an issuer the certificate's own name and key stand in, which makes it a self-signed
  // root. The subject name has to be set by now, because it is copied as the issuer name below.
  X509* issuerCert = issuer != nullptr ? issuer->cert.get() : cert;
  EVP_PKEY* issuerKey = issuer != nullptr ? issuer->key.get() : made.key.get();
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  // The public key goes in before the subject key identifier, which is a hash of it.
  X509_set_pubkey(cert, made.key.get());
  AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
  if (extendedUsage == nullptr) {
    AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, issuerCert, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert, issuerCert, NID_ext_key_usage, extendedUsage);
    // Copies the issuer's subject key identifier, by which a verifier can tell issuers of the same
    // name apart. With "always", an issuer lacking one makes AddExtension throw.
    AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers all the fields set above. The digest belongs
  // to the issuer's signature, while rsaBits describes the new certificate's own key.
  if (X509_sign(cert, issuerKey, making.digest) == 0) throw std::runtime_error("sign failed");
  return made;
}

void WriteCert(const std::string& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "w");
  PEM_write_X509(file, cert);
  std::fclose(file);
}

// Both paths share one stem: the name "signer" gives signer.crt and signer.key in `dir`.
CertPair Save(const std::string& dir, const std::string& name, const Issued& issued) {
  CertPair pair{dir + "/" + name + ".crt", dir + "/" + name + ".key"};
  WriteCert(pair.cert, issued.cert.get());
  FILE* file = std::fopen(pair.key.c_str(), "w");
  // No cipher and no passphrase are passed, so the key is written unencrypted and osslsigncode can
  // read it without a prompt.
  PEM_write_PrivateKey(file, issued.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(file);
  return pair;
}

// The sandbox is a member so that it lives as long as the paths in `certs` that point into it.
struct CertStore {
  Sandbox dir;
  SigningCerts certs;

  // The issuers are locals whose keys are never written out: once the constructor returns, no
  // further certificate can be issued from them.
  CertStore() {
    const std::string root = dir.path().string();
    // Valid since before kPastSigningTime, so that chains can be judged then.
    const std::time_t since2019 = NewYear(2019);
    const Issued ca = MakeCert("Orvane Test CA", nullptr, nullptr, since2019);
    const Issued otherCa = MakeCert("Orvane Test CA", nullptr, nullptr, since2019);  // same name, other key
    const Issued timestampCa = MakeCert("Orvane Test Timestamp CA", nullptr, nullptr, since2019);
    certs.caCert = root + "/ca.crt";
    WriteCert(certs.caCert, ca.cert.get());
    // The default validity runs from yesterday to a year ahead, so this certificate is good now
    // but not yet valid at kPastSigningTime.
    certs.signer = Save(root, "signer", MakeCert("Orvane Publisher", &ca, "codeSigning"));
    certs.webServer = Save(root, "web", MakeCert("orvane.example.com", &ca, "serverAuth"));
    certs.expired = Save(root, "expired",
                         MakeCert("Orvane Publisher", &ca, "codeSigning", DaysFromNow(-30), DaysFromNow(-1)));
    // The issuer name matches ca.crt, but the signature comes from the other CA's key. A check
    // that compared names alone would accept this chain.
    certs.stranger = Save(root, "stranger", MakeCert("Orvane Publisher", &otherCa, "codeSigning"));
    certs.emptyFile = root + "/empty.pem";
    WriteFile(certs.emptyFile, "no certificates here\n");

    // kPastSigningTime falls inside this range: 1577836800 <= 1590969600 < 1609459200.
    certs.lapsed = Save(root, "lapsed",
                        MakeCert("Orvane Publisher", &ca, "codeSigning", NewYear(2020), NewYear(2021)));
    certs.early = Save(root, "early",
                       MakeCert("Orvane Publisher", &ca, "codeSigning", DaysFromNow(10), DaysFromNow(365)));
    // RFC 3161 wants a timestamp authority's extended usage marked critical, hence the prefix.
    // Apart from key and serial number, lax-tsa below differs from this certificate only in
    // lacking it.
    certs.timestamper =
        Save(root, "tsa", MakeCert("Orvane TSA", &ca, "critical,timeStamping", since2019));
    // A timestamp dated kPastSigningTime is older than this certificate, although the same key is
    // valid for one made today.
    certs.lateTimestamper =
        Save(root, "late-tsa", MakeCert("Orvane TSA", &ca, "critical,timeStamping", NewYear(2021)));
    certs.strangeTimestamper =
        Save(root, "strange-tsa", MakeCert("Orvane TSA", &otherCa, "critical,timeStamping", since2019));
    // A root of its own: ca.crt cannot complete the chain of own-tsa, so a verifier has to be
    // given this file for timestamps.
    certs.timestampCaCert = root + "/tsa-ca.crt";
    WriteCert(certs.timestampCaCert, timestampCa.cert.get());
    certs.ownTimestamper = Save(root, "own-tsa",
                                MakeCert("Orvane TSA", &timestampCa, "critical,timeStamping", since2019));

    // Below OpenSSL's security level 2, and what passes it.
    Making rsa1024;
    // 1024-bit RSA is rated at about 80 bits of strength, below the 112 that level 2 asks for;
    // P-256 and 2048-bit RSA meet it.
    rsa1024.rsaBits = 1024;
    certs.weakKey = Save(root, "weak-key", MakeCert("Orvane Publisher", &ca, "codeSigning", DaysFromNow(-1),
                                                    DaysFromNow(365), rsa1024));
    Making sha1;
    // Only the CA's signature on the certificate uses SHA-1. The certificate's key stays P-256,
    // and SignFile still takes its digest from SignOptions.
    sha1.digest = EVP_sha1();
    certs.sha1Signed = Save(root, "sha1-signed", MakeCert("Orvane Publisher", &ca, "codeSigning", DaysFromNow(-1),
                                                          DaysFromNow(365), sha1));
    Making rsa2048;
    rsa2048.rsaBits = 2048;
    const Issued rsaCa = MakeCert("Orvane Test RSA CA", nullptr, nullptr, since2019, DaysFromNow(365), rsa2048);
    certs.rsaCaCert = root + "/rsa-ca.crt";
    WriteCert(certs.rsaCaCert, rsaCa.cert.get());
    certs.rsaSigner = Save(root, "rsa-signer", MakeCert("Orvane Publisher", &rsaCa, "codeSigning",
                                                        DaysFromNow(-1), DaysFromNow(365), rsa2048));
    // Copied from rsa2048 so that the digest is the one setting that differs from rsa-signer. The
    // issuer has to be RSA here, as there is no standard signature identifier for ECDSA with MD5.
    Making md5 = rsa2048;
    md5.digest = EVP_md5();
    certs.md5Signed = Save(root, "md5-signed", MakeCert("Orvane Publisher", &rsaCa, "codeSigning",
                                                        DaysFromNow(-1), DaysFromNow(365), md5));
    // Both uses in one certificate: it could timestamp its own signatures
    // and so sign for ever.
    certs.signingTimestamper = Save(root, "signing-tsa", MakeCert("Orvane Publisher", &ca,
                                                                  "critical,codeSigning,timeStamping",
                                                                  NewYear(2020), NewYear(2021)));
    certs.weakTimestamper = Save(root, "weak-tsa", MakeCert("Orvane TSA", &ca, "critical,timeStamping", since2019,
                                                            DaysFromNow(365), rsa1024));
    // Time stamping, but the use not marked critical.
    certs.laxTimestamper = Save(root, "lax-tsa", MakeCert("Orvane TSA", &ca, "timeStamping", since2019));
  }
};

// std::system returns a wait status, not an exit code: on Linux exit 1 arrives as 256. A command
// ended by a signal, or one that could not be started, gives -1, which no exit status from 0 to
// 255 can equal.
int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The static is built on the first call, and threads calling meanwhile wait for it. If the
// constructor throws, the next call tries again.
const SigningCerts& Certs() {
  static const CertStore store;
  return store.certs;
}

// The command goes through a shell, so paths are put in single quotes and may hold spaces but no
// single quote. Its output is discarded; the exit status is all that comes back.
bool SignFile(const std::string& in, const std::string& out, const CertPair& signer,
              const SignOptions& options) {
  std::string command = "osslsigncode sign -h " + options.digest + " -certs '" + signer.cert + "' -key '" + signer.key + "'";
  if (options.time != 0) command += " -time " + std::to_string(options.time);
  if (options.rfc3161Authority != nullptr) {
    command += " -TSA-certs '" + options.rfc3161Authority->cert + "' -TSA-key '" +
               options.rfc3161Authority->key + "'";
    // The built-in authority has a clock option of its own. Setting both keeps the timestamp at
    // the same moment as the signing time.
    if (options.time != 0) command += " -TSA-time " + std::to_string(options.time);
  }
  if (!options.timestampUrl.empty()) command += " -t '" + options.timestampUrl + "'";
  if (options.nest) command += " -nest";
  return Run(command + " -in '" + in + "' -out '" + out + "' >/dev/null 2>&1") == 0;
}

// The image goes through two files with fixed names, so calls that share a scratch directory must
// not overlap.
std::string MinimalPeSignedBy(const std::string& scratchDir, const CertPair* signer) {
  if (signer == nullptr) return MinimalPe();
  const std::string plain = scratchDir + "/program-unsigned.exe";
  const std::string signed_ = scratchDir + "/program-signed.exe";
  WriteFile(plain, MinimalPe());
  // osslsigncode does not write over an earlier output.
  std::error_code ignored;
  // A missing file is normal on the first call, and the error_code overload keeps other failures
  // from throwing.
  std::filesystem::remove(signed_, ignored);
  if (!SignFile(plain, signed_, *signer)) return std::string();
  return ReadFile(signed_);
}

// 0 means verified. Other values need not mean a bad signature: the shell gives 127 when it cannot
// find osslsigncode, and Run gives -1 after a signal.
int OsslsigncodeVerify(const std::string& file, const std::string& caFile, const std::string& tsaCaFile) {
  const std::string tsa = tsaCaFile.empty() ? caFile : tsaCaFile;
  return Run("osslsigncode verify -in '" + file + "' -CAfile '" + caFile + "' -TSA-CAfile '" + tsa +
             "' >/dev/null 2>&1");
}

}  // namespace testing_support
