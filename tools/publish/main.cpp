// orvane-publish: writes the manifest for a file and the publisher's detached
// signature of it, ready to be served beside each other:
//
//   orvane-publish --file FILE --url URL --signer CERT.pem --key KEY.pem --out DIR [--name NAME]
//                  [--expires YYYY-MM-DDTHH:MM:SSZ] [--trusted CA.pem]
//
// DIR/JWDownload.txt names the file (NAME, default FILE's own name), its size,
// its SHA-256 and, when given, the time the manifest stops being good;
// DIR/JWDownload.txt.p7s is a detached CMS signature in DER over the
// manifest's exact bytes, made with SHA-256 by CERT.pem and KEY.pem, the
// certificate included. A certificate the downloader would refuse is refused
// here, before anything is written, and so are a NAME, an address or a piece
// size the downloader would refuse, and a game whose launcher (or an
// installer) players would not start: its Authenticode signature must chain
// to CA.pem, the file the downloader is built with (default: CERT.pem). DIR is made when missing; each file is
// written beside its place and renamed into it, so a link there is replaced,
// never followed. Prints what it wrote. Exits 0 when both were written, 1 when
// they were not, 2 for a bad command line.
//
// With --mirror URL (repeatable) or --piece-size N, DIR/JWDownload.meta4 is
// written too: a Metalink 4 document with the file's address and the mirrors,
// in that order of preference, and the SHA-256 of each N-byte piece (1 MiB
// when not given); the signed manifest names it and its SHA-256.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "download/utc_time.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/web_address.h"
#include "tools/publish/launcher_check.h"
#include "tools/publish/manifest_text.h"
#include "tools/publish/metalink_text.h"

namespace {

constexpr char kManifestName[] = "JWDownload.txt";
constexpr char kSignatureSuffix[] = ".p7s";

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

void PrintUsage(FILE* stream) {
  std::fprintf(stream,
               "usage: orvane-publish --file FILE --url URL --signer CERT.pem --key KEY.pem --out DIR"
               " [--name NAME] [--expires YYYY-MM-DDTHH:MM:SSZ] [--mirror URL]... [--piece-size BYTES]"
               " [--trusted CA.pem]\n");
}

// Why the downloader would refuse a manifest signed with `cert` and `key`
// (see platform::HasValidDetachedSignature), or empty when it would not for
// the certificate itself: whether it chains to the players' trusted
// certificates cannot be seen from here.
std::string CertificateProblem(X509* cert, EVP_PKEY* key) {
  if (X509_check_private_key(cert, key) != 1) return "the key does not belong to the certificate";
  if ((X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) == 0 ||
      (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) == 0) {
    return "the certificate lacks the code-signing extended key usage";
  }
  if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0) return "the certificate is not valid yet";
  if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0) return "the certificate has expired";
  // OpenSSL's security level 2: 112 bits, so no RSA or DSA key under 2048
  // bits, and no MD5 or SHA-1 signature on the certificate.
  if (EVP_PKEY_get_security_bits(key) < 112) return "the key is weaker than 112 bits (RSA or DSA under 2048)";
  int digest = NID_undef;
  int securityBits = 0;
  if (X509_get_signature_info(cert, &digest, nullptr, &securityBits, nullptr) != 1 || securityBits < 112) {
    return "the certificate is signed with a weak digest (MD5 or SHA-1)";
  }
  return std::string();
}

// The file's size and SHA-256 in lowercase hexadecimal, read in pieces.
bool HashFile(const std::string& path, std::uint64_t& size, std::string& hex) {
  std::ifstream in(path, std::ios::binary);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!in || ctx == nullptr || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  size = 0;
  while (in) {
    in.read(buffer.get(), 1 << 20);
    const std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(got)) != 1) return false;
    size += static_cast<std::uint64_t>(got);
  }
  if (!in.eof()) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return false;
  static const char kDigits[] = "0123456789abcdef";
  hex.clear();
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return true;
}

struct Signer {
  std::unique_ptr<X509, X509Free> cert;
  std::unique_ptr<EVP_PKEY, KeyFree> key;
};

// The certificate and key from their PEM files; null members when either
// cannot be read.
Signer ReadSigner(const std::string& certPath, const std::string& keyPath) {
  Signer signer;
  std::unique_ptr<BIO, BioFree> certFile(BIO_new_file(certPath.c_str(), "r"));
  std::unique_ptr<BIO, BioFree> keyFile(BIO_new_file(keyPath.c_str(), "r"));
  if (certFile == nullptr || keyFile == nullptr) return signer;
  signer.cert.reset(PEM_read_bio_X509(certFile.get(), nullptr, nullptr, nullptr));
  signer.key.reset(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
  return signer;
}

// A detached CMS signature of `content` in DER; empty on failure.
std::string Sign(const std::string& content, const Signer& signer) {
  X509* cert = signer.cert.get();
  EVP_PKEY* key = signer.key.get();
  std::unique_ptr<BIO, BioFree> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  if (cert == nullptr || key == nullptr || data == nullptr) return std::string();
  // Signed with SHA-256 explicitly rather than whatever the default may become.
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
      CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_DETACHED | CMS_PARTIAL));
  if (cms == nullptr ||
      CMS_add1_signer(cms.get(), cert, key, EVP_sha256(), CMS_BINARY) == nullptr ||
      CMS_final(cms.get(), data.get(), nullptr, CMS_BINARY | CMS_DETACHED) != 1) {
    return std::string();
  }
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  if (out == nullptr || i2d_CMS_bio(out.get(), cms.get()) != 1) return std::string();
  char* bytes = nullptr;
  const long length = BIO_get_mem_data(out.get(), &bytes);
  return length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

// The pieces the downloader takes: smaller ones would be requests without
// end, larger ones a long wait for the first verified byte.
constexpr std::uint64_t kLeastPieceBytes = 16 * 1024;
constexpr std::uint64_t kMostPieceBytes = 64 * 1024 * 1024;

bool HasControlCharacter(const std::string& text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// What the downloader takes as the file's name: no folder of its own, and
// nothing a line of the manifest cannot hold.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && !HasControlCharacter(name);
}

// An address the downloader fetches, on one line of the manifest: a CR or LF
// would start a line of its own, whose key would win.
bool IsServedAddress(const std::string& address) {
  return platform::IsWebAddress(address) && !HasControlCharacter(address) &&
         address.find(' ') == std::string::npos;
}

// mkdir -p.
bool MakeFolders(const std::string& path) {
  if (path.empty() || platform::LookUpPath(path) == platform::PathKind::kDirectory) return true;
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  return platform::MakeDirectory(path) || platform::LookUpPath(path) == platform::PathKind::kDirectory;
}

// A key others may read is a key others may sign with.
void WarnOfAnOpenKey(const std::string& key) {
  struct stat info {};
  if (::stat(key.c_str(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
  std::fprintf(stderr, "orvane-publish: warning: other users may read the key %s (mode %03o); chmod 600 it\n",
               key.c_str(), static_cast<unsigned>(info.st_mode & 0777));
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, url, signer, key, out, name, expires, pieceSize, trusted;
  std::vector<std::string> mirrors;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      PrintUsage(stdout);
      return 0;
    }
    if (option == "--mirror" && i + 1 < argc) {
      mirrors.push_back(argv[++i]);
      continue;
    }
    std::string* value = option == "--file"      ? &file
                         : option == "--url"     ? &url
                         : option == "--signer"  ? &signer
                         : option == "--key"     ? &key
                         : option == "--out"     ? &out
                         : option == "--name"    ? &name
                         : option == "--expires" ? &expires
                         : option == "--piece-size" ? &pieceSize
                         : option == "--trusted" ? &trusted
                                                 : nullptr;
    if (value == nullptr || i + 1 == argc) {
      PrintUsage(stderr);
      return 2;
    }
    *value = argv[++i];
  }
  if (file.empty() || url.empty() || signer.empty() || key.empty() || out.empty()) {
    PrintUsage(stderr);
    return 2;
  }
  // "site/" as typed: the files go into site.
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  PublishedFile published;
  published.url = url;
  published.name = name.empty() ? BaseName(file) : name;
  // Refused here rather than by every player.
  if (!IsPlainName(published.name)) {
    std::fprintf(stderr, "orvane-publish: the name must be a plain file name, without folders or control "
                         "characters (--name)\n");
    return 2;
  }
  mirrors.insert(mirrors.begin(), url);
  for (const std::string& address : mirrors) {
    if (!IsServedAddress(address)) {
      std::fprintf(stderr, "orvane-publish: an address must be http:// or https://, without spaces or control "
                           "characters (--url, --mirror)\n");
      return 2;
    }
  }
  mirrors.erase(mirrors.begin());
  std::uint64_t pieceBytes = kDefaultPieceBytes;
  if (!pieceSize.empty()) {
    if (pieceSize.size() > 12 || pieceSize.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(pieceSize) < kLeastPieceBytes || std::stoull(pieceSize) > kMostPieceBytes) {
      std::fprintf(stderr, "orvane-publish: --piece-size takes a number of bytes from %llu to %llu\n",
                   static_cast<unsigned long long>(kLeastPieceBytes), static_cast<unsigned long long>(kMostPieceBytes));
      return 2;
    }
    pieceBytes = std::stoull(pieceSize);
  }
  if (!expires.empty()) {
    long long until = 0;
    if (!ParseUtcTime(expires, until)) {
      std::fprintf(stderr, "orvane-publish: --expires takes a UTC time as YYYY-MM-DDTHH:MM:SSZ, not %s\n",
                   expires.c_str());
      return 2;
    }
    // A manifest that is refused from the start would only be found out by players.
    if (until <= static_cast<long long>(std::time(nullptr))) {
      std::fprintf(stderr, "orvane-publish: --expires %s has already passed\n", expires.c_str());
      return 1;
    }
    published.expires = expires;
  }
  WarnOfAnOpenKey(key);
  const Signer publisher = ReadSigner(signer, key);
  if (publisher.cert == nullptr || publisher.key == nullptr) {
    std::fprintf(stderr, "orvane-publish: cannot read the certificate %s or the key %s\n", signer.c_str(),
                 key.c_str());
    return 1;
  }
  const std::string problem = CertificateProblem(publisher.cert.get(), publisher.key.get());
  if (!problem.empty()) {
    std::fprintf(stderr, "orvane-publish: the downloader would refuse this signature: %s (%s)\n",
                 problem.c_str(), signer.c_str());
    return 1;
  }
  // Found out here rather than by every player: "文件签名无效，已阻止运行".
  const std::string unstartable = UnstartableProgram(
      file, published.name, platform::TrustedCerts::File(trusted.empty() ? signer : trusted));
  if (!unstartable.empty()) {
    std::fprintf(stderr, "orvane-publish: players would refuse to start the game's program: %s\n",
                 unstartable.c_str());
    return 1;
  }
  if (!HashFile(file, published.size, published.sha256)) {
    std::fprintf(stderr, "orvane-publish: cannot read %s\n", file.c_str());
    return 1;
  }
  std::string manifest = ManifestText(published);
  std::string metalink;
  if (!mirrors.empty() || !pieceSize.empty()) {
    std::vector<std::string> pieceSha256;
    if (!HashPieces(file, pieceBytes, pieceSha256)) {
      std::fprintf(stderr, "orvane-publish: cannot read %s\n", file.c_str());
      return 1;
    }
    metalink = MetalinkText(published, mirrors, pieceBytes, pieceSha256);
    manifest += MetalinkManifestLines(metalink);
  }
  const std::string signature = Sign(manifest, publisher);
  if (signature.empty()) {
    std::fprintf(stderr, "orvane-publish: cannot sign with %s and its key\n", signer.c_str());
    ERR_print_errors_fp(stderr);
    return 1;
  }
  const std::string manifestPath = out + "/" + kManifestName;
  if (!MakeFolders(out) ||
      (!metalink.empty() && !platform::ReplaceOwnFile(out + "/" + kMetalinkFileName, metalink)) ||
      !platform::ReplaceOwnFile(manifestPath, manifest) ||
      !platform::ReplaceOwnFile(manifestPath + kSignatureSuffix, signature)) {
    std::fprintf(stderr, "orvane-publish: cannot write into %s\n", out.c_str());
    return 1;
  }
  std::printf("wrote %s:\n", manifestPath.c_str());
  for (std::size_t at = 0; at < manifest.size();) {
    const std::size_t end = manifest.find("\r\n", at);
    std::printf("  %s\n", manifest.substr(at, end - at).c_str());
    at = end + 2;
  }
  std::printf("wrote %s%s: %zu bytes, signed by %s\n", manifestPath.c_str(), kSignatureSuffix, signature.size(),
              signer.c_str());
  if (!metalink.empty()) {
    std::printf("wrote %s/%s: %zu bytes, %zu addresses\n", out.c_str(), kMetalinkFileName, metalink.size(),
                mirrors.size() + 1);
  }
  return 0;
}
