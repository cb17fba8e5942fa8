/*
 * Answers POST requests on a local port as an Authenticode timestamp server does. The body is
 * decoded from base64, the signature value is taken out of its DER, and a PKCS #7 signature over
 * that value goes back as base64. The server runs on a thread of its own, and the constructor
 * returns only when it is running or binding has failed.
 */
#include "tests/support/timestamp_server.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include "platform/linux/openssl_handles.h"

namespace testing_support {
namespace {

using platform::Bio;
using platform::Pkcs7;

// A base64 BIO and the BIO below it.
struct BioChainFree {
  // Frees the whole chain, which is why the lower BIO stays a plain pointer in the functions
  // below: owning it too would free it twice.
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioChain = std::unique_ptr<BIO, BioChainFree>;

// Base64 as osslsigncode sends and reads it: lines of 64 characters.
std::string EncodeBase64(const std::string& bytes) {
  BioChain base64(BIO_new(BIO_f_base64()));
  BIO* memory = BIO_new(BIO_s_mem());
  BIO_push(base64.get(), memory);
  BIO_write(base64.get(), bytes.data(), static_cast<int>(bytes.size()));
  // Base64 works in groups of three bytes. The flush writes an incomplete last group with its
  // padding, so 4 bytes become 8 characters; without it the end would be missing.
  BIO_flush(base64.get());
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string DecodeBase64(const std::string& text) {
  BioChain base64(BIO_new(BIO_f_base64()));
  // The BIO reads `text` in place without copying, so the string has to outlive the chain.
  BIO* memory = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  BIO_push(base64.get(), memory);
  // One long line is base64 too; without this flag the BIO wants lines.
  if (text.find('\n') == std::string::npos) BIO_set_flags(base64.get(), BIO_FLAGS_BASE64_NO_NL);
  std::string bytes;
  char chunk[4096];
  // The end of the data and a decoding error both end the loop, so malformed input gives a short
  // or empty string.
  for (int got; (got = BIO_read(base64.get(), chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
  return bytes;
}

// The request is SEQUENCE { type OID, ContentInfo { data, [0] OCTET STRING } }:
// the octet string is the signature value to countersign.
std::string CountersignedBytes(const std::string& request) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(request.data());
  long length = 0;
  int tag = 0;
  int cls = 0;
  // Moves the cursor past the outer SEQUENCE header. Each d2i call then advances it past what it
  // read: first the OID, which is dropped, then the ContentInfo.
  ASN1_get_object(&cursor, &length, &tag, &cls, static_cast<long>(request.size()));
  ASN1_OBJECT_free(d2i_ASN1_OBJECT(nullptr, &cursor, length));
  Pkcs7 content(d2i_PKCS7(nullptr, &cursor, length));
  if (content == nullptr || !PKCS7_type_is_data(content.get())) return std::string();
  const ASN1_OCTET_STRING* bytes = content->d.data;
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(bytes)),
                     static_cast<std::size_t>(ASN1_STRING_length(bytes)));
}

// A SignedData whose one SignerInfo osslsigncode takes as the countersignature.
std::string Countersign(const std::string& bytes, const CertPair& authority, long long time) {
  Bio certFile(BIO_new_file(authority.cert.c_str(), "r"));
  Bio keyFile(BIO_new_file(authority.key.c_str(), "r"));
  platform::X509Cert cert(PEM_read_bio_X509(certFile.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  // PKCS7_PARTIAL leaves the structure open, so that the signing time can go in before PKCS7_final
  // computes the signature. PKCS7_BINARY keeps the bytes from being converted as text, which would
  // change what is signed.
  const int flags = PKCS7_BINARY | PKCS7_PARTIAL | PKCS7_NOSMIMECAP;
  Pkcs7 p7(PKCS7_sign(cert.get(), key.get(), nullptr, nullptr, flags));
  if (p7 == nullptr) return std::string();
  PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
  // The test's time instead of the clock's; PKCS7_final adds one only when none is there.
  PKCS7_add0_attrib_signing_time(signer, ASN1_TIME_set(nullptr, static_cast<std::time_t>(time)));
  Bio data(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (PKCS7_final(p7.get(), data.get(), flags) != 1) return std::string();
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_PKCS7 allocates the buffer itself. A negative length means failure
  // and gives an empty string.
  const int length = i2d_PKCS7(p7.get(), &der);
  std::string out(reinterpret_cast<const char*>(der), length > 0 ? static_cast<std::size_t>(length) : 0);
  OPENSSL_free(der);
  return out;
}

}  // namespace

TimestampServer::TimestampServer(const CertPair& authority, long long time) {
  // Captured by value, because requests arrive after the constructor's arguments may be gone.
  http_.Post("/", [authority, time](const httplib::Request& request, httplib::Response& response) {
    const std::string bytes = CountersignedBytes(DecodeBase64(request.body));
    response.set_content(EncodeBase64(Countersign(bytes, authority, time)), "application/octet-stream");
  });
  // Binding happens here and not in the thread, so port_ is settled before anyone can call Url().
  port_ = http_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return;
  thread_ = std::thread([this] { http_.listen_after_bind(); });
  while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TimestampServer::~TimestampServer() {
  // Stopping makes listen_after_bind return, and the join then waits for that. The thread uses
  // http_, and destroying a joinable std::thread would end the process. After a failed bind there
  // is no thread to join.
  http_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string TimestampServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace testing_support
