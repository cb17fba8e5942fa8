#include "tests/support/signing_fixture.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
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

void Put16(std::string& image, std::size_t at, std::uint16_t value) {
  for (int i = 0; i < 2; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}
void Put32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}
void Put64(std::string& image, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

struct Issued {
  Key key;
  Cert cert;
};

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (extension == nullptr) throw std::runtime_error("bad extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// EC keys: made in microseconds, so a fresh set per test program costs nothing.
Issued MakeCert(const char* name, const Issued* issuer, const char* extendedUsage,
                long validFromDays = -1, long validToDays = 365) {
  static long serial = 1;
  Issued made{Key(EVP_EC_gen("P-256")), Cert(X509_new())};
  X509* cert = made.cert.get();
  X509_set_version(cert, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert), validFromDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), validToDays * 86400);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509* issuerCert = issuer != nullptr ? issuer->cert.get() : cert;
  EVP_PKEY* issuerKey = issuer != nullptr ? issuer->key.get() : made.key.get();
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  X509_set_pubkey(cert, made.key.get());
  AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
  if (extendedUsage == nullptr) {
    AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, issuerCert, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert, issuerCert, NID_ext_key_usage, extendedUsage);
    AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
  }
  if (X509_sign(cert, issuerKey, EVP_sha256()) == 0) throw std::runtime_error("sign failed");
  return made;
}

void WriteCert(const std::string& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "w");
  PEM_write_X509(file, cert);
  std::fclose(file);
}

CertPair Save(const std::string& dir, const std::string& name, const Issued& issued) {
  CertPair pair{dir + "/" + name + ".crt", dir + "/" + name + ".key"};
  WriteCert(pair.cert, issued.cert.get());
  FILE* file = std::fopen(pair.key.c_str(), "w");
  PEM_write_PrivateKey(file, issued.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(file);
  return pair;
}

struct CertStore {
  Sandbox dir;
  SigningCerts certs;

  CertStore() {
    const std::string root = dir.path().string();
    const Issued ca = MakeCert("Orvane Test CA", nullptr, nullptr);
    const Issued otherCa = MakeCert("Orvane Test CA", nullptr, nullptr);  // same name, other key
    certs.caCert = root + "/ca.crt";
    WriteCert(certs.caCert, ca.cert.get());
    certs.signer = Save(root, "signer", MakeCert("Orvane Publisher", &ca, "codeSigning"));
    certs.webServer = Save(root, "web", MakeCert("orvane.example.com", &ca, "serverAuth"));
    certs.expired = Save(root, "expired", MakeCert("Orvane Publisher", &ca, "codeSigning", -30, -1));
    certs.stranger = Save(root, "stranger", MakeCert("Orvane Publisher", &otherCa, "codeSigning"));
    certs.emptyFile = root + "/empty.pem";
    WriteFile(certs.emptyFile, "no certificates here\n");
  }
};

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string MinimalPe(bool pe32Plus) {
  constexpr std::size_t kPeOffset = 0x40;
  constexpr std::size_t kCoff = kPeOffset + 4;
  constexpr std::size_t kOptional = kCoff + 20;
  const std::size_t optionalSize = pe32Plus ? 0xf0 : 0xe0;
  const std::size_t section = kOptional + optionalSize;
  std::string image(0x400, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3c, kPeOffset);
  image.replace(kPeOffset, 4, std::string("PE\0\0", 4));
  Put16(image, kCoff, pe32Plus ? 0x8664 : 0x14c);
  Put16(image, kCoff + 2, 1);  // one section
  Put16(image, kCoff + 16, static_cast<std::uint16_t>(optionalSize));
  Put16(image, kCoff + 18, pe32Plus ? 0x0022 : 0x0102);
  Put16(image, kOptional, pe32Plus ? 0x20b : 0x10b);
  Put32(image, kOptional + 4, 0x200);      // SizeOfCode
  Put32(image, kOptional + 16, 0x1000);    // AddressOfEntryPoint
  Put32(image, kOptional + 20, 0x1000);    // BaseOfCode
  if (pe32Plus) {
    Put64(image, kOptional + 24, 0x140000000);
  } else {
    Put32(image, kOptional + 28, 0x400000);
  }
  Put32(image, kOptional + 32, 0x1000);  // SectionAlignment
  Put32(image, kOptional + 36, 0x200);   // FileAlignment
  Put16(image, kOptional + 40, 6);       // OS version
  Put16(image, kOptional + 48, 6);       // subsystem version
  Put32(image, kOptional + 56, 0x2000);  // SizeOfImage
  Put32(image, kOptional + 60, 0x200);   // SizeOfHeaders
  Put16(image, kOptional + 68, 3);       // console
  if (pe32Plus) {
    Put64(image, kOptional + 72, 0x100000);
    Put64(image, kOptional + 80, 0x1000);
    Put64(image, kOptional + 88, 0x100000);
    Put64(image, kOptional + 96, 0x1000);
    Put32(image, kOptional + 108, 16);
  } else {
    Put32(image, kOptional + 72, 0x100000);
    Put32(image, kOptional + 76, 0x1000);
    Put32(image, kOptional + 80, 0x100000);
    Put32(image, kOptional + 84, 0x1000);
    Put32(image, kOptional + 92, 16);
  }
  image.replace(section, 5, ".text");
  Put32(image, section + 8, 0x10);          // VirtualSize
  Put32(image, section + 12, 0x1000);       // VirtualAddress
  Put32(image, section + 16, 0x200);        // SizeOfRawData
  Put32(image, section + 20, 0x200);        // PointerToRawData
  Put32(image, section + 36, 0x60000020);   // code, execute, read
  image[0x200] = static_cast<char>(0x31);   // xor eax, eax
  image[0x201] = static_cast<char>(0xc0);
  image[0x202] = static_cast<char>(0xc3);   // ret
  return image;
}

const SigningCerts& Certs() {
  static const CertStore store;
  return store.certs;
}

bool SignFile(const std::string& in, const std::string& out, const CertPair& signer) {
  return Run("osslsigncode sign -h sha256 -certs '" + signer.cert + "' -key '" + signer.key +
             "' -in '" + in + "' -out '" + out + "' >/dev/null 2>&1") == 0;
}

int OsslsigncodeVerify(const std::string& file, const std::string& caFile) {
  return Run("osslsigncode verify -in '" + file + "' -CAfile '" + caFile + "' >/dev/null 2>&1");
}

}  // namespace testing_support
