// orvane-publish: writes the manifest for a file and the publisher's detached
// signature of it, ready to be served beside each other:
//
//   orvane-publish --file FILE --url URL --signer CERT.pem --key KEY.pem --out DIR [--name NAME]
//
// DIR/JWDownload.txt names the file (NAME, default FILE's own name), its size
// and its SHA-256; DIR/JWDownload.txt.p7s is a detached CMS signature in DER
// over the manifest's exact bytes, made with SHA-256 by CERT.pem and KEY.pem,
// the certificate included. Exits 0 when both were written, 1 otherwise.
//
// With --mirror URL (repeatable) or --piece-size N, DIR/JWDownload.meta4 is
// written too: a Metalink 4 document with the file's address and the mirrors,
// in that order of preference, and the SHA-256 of each N-byte piece (1 MiB
// when not given); the signed manifest names it and its SHA-256.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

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

void PrintUsage() {
  std::fprintf(stderr,
               "usage: orvane-publish --file FILE --url URL --signer CERT.pem --key KEY.pem --out DIR"
               " [--name NAME] [--mirror URL]... [--piece-size BYTES]\n");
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

// A detached CMS signature of `content` in DER; empty on failure.
std::string Sign(const std::string& content, const std::string& certPath, const std::string& keyPath) {
  std::unique_ptr<BIO, BioFree> certFile(BIO_new_file(certPath.c_str(), "r"));
  std::unique_ptr<BIO, BioFree> keyFile(BIO_new_file(keyPath.c_str(), "r"));
  if (certFile == nullptr || keyFile == nullptr) return std::string();
  std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(certFile.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<BIO, BioFree> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  if (cert == nullptr || key == nullptr || data == nullptr) return std::string();
  // Signed with SHA-256 explicitly rather than whatever the default may become.
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
      CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_DETACHED | CMS_PARTIAL));
  if (cms == nullptr ||
      CMS_add1_signer(cms.get(), cert.get(), key.get(), EVP_sha256(), CMS_BINARY) == nullptr ||
      CMS_final(cms.get(), data.get(), nullptr, CMS_BINARY | CMS_DETACHED) != 1) {
    return std::string();
  }
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  if (out == nullptr || i2d_CMS_bio(out.get(), cms.get()) != 1) return std::string();
  char* bytes = nullptr;
  const long length = BIO_get_mem_data(out.get(), &bytes);
  return length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, url, signer, key, out, name;
  std::vector<std::string> mirrors;
  std::string pieceSize;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--mirror") {
      mirrors.push_back(argv[i + 1]);
      continue;
    }
    if (option == "--piece-size") {
      pieceSize = argv[i + 1];
      continue;
    }
    std::string* value = option == "--file"     ? &file
                         : option == "--url"    ? &url
                         : option == "--signer" ? &signer
                         : option == "--key"    ? &key
                         : option == "--out"    ? &out
                         : option == "--name"   ? &name
                                                : nullptr;
    if (value == nullptr) {
      PrintUsage();
      return 2;
    }
    *value = argv[i + 1];
  }
  if (argc % 2 == 0 || file.empty() || url.empty() || signer.empty() || key.empty() || out.empty()) {
    PrintUsage();
    return 2;
  }
  PublishedFile published;
  published.url = url;
  published.name = name.empty() ? BaseName(file) : name;
  if (!HashFile(file, published.size, published.sha256)) {
    std::fprintf(stderr, "orvane-publish: cannot read %s\n", file.c_str());
    return 1;
  }
  std::string manifest = ManifestText(published);
  std::string metalink;
  if (!mirrors.empty() || !pieceSize.empty()) {
    std::uint64_t pieceBytes = kDefaultPieceBytes;
    if (!pieceSize.empty()) {
      if (pieceSize.size() > 12 || pieceSize.find_first_not_of("0123456789") != std::string::npos ||
          std::stoull(pieceSize) < 16 * 1024) {
        std::fprintf(stderr, "orvane-publish: --piece-size takes a number of bytes, at least 16384\n");
        return 2;
      }
      pieceBytes = std::stoull(pieceSize);
    }
    std::vector<std::string> pieceSha256;
    if (!HashPieces(file, pieceBytes, pieceSha256)) {
      std::fprintf(stderr, "orvane-publish: cannot read %s\n", file.c_str());
      return 1;
    }
    metalink = MetalinkText(published, mirrors, pieceBytes, pieceSha256);
    manifest += MetalinkManifestLines(metalink);
  }
  const std::string signature = Sign(manifest, signer, key);
  if (signature.empty()) {
    std::fprintf(stderr, "orvane-publish: cannot sign with %s and its key\n", signer.c_str());
    ERR_print_errors_fp(stderr);
    return 1;
  }
  const std::string manifestPath = out + "/" + kManifestName;
  if ((!metalink.empty() && !WriteBytes(out + "/" + kMetalinkFileName, metalink)) ||
      !WriteBytes(manifestPath, manifest) || !WriteBytes(manifestPath + kSignatureSuffix, signature)) {
    std::fprintf(stderr, "orvane-publish: cannot write into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
