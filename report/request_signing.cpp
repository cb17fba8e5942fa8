#include "report/request_signing.h"

#include <openssl/evp.h>

std::string Md5Hex(const void* data, std::size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (EVP_Digest(data, length, digest, &digestLength, EVP_md5(), nullptr) != 1) {
    return std::string();
  }
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(digestLength * 2);
  for (unsigned int i = 0; i < digestLength; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0F];
  }
  return text;
}

std::string SignText(const std::string& text, const std::string& key) {
  const std::string signedText = text + key;
  return Md5Hex(signedText.data(), signedText.size());
}

std::string SignConcat(const std::string& first, const std::string& second, const std::string& key) {
  return SignText(first + second, key);
}

std::string BuildActivityPageUrl(const std::string& serviceUrl, const std::string& key,
                                 const std::string& uid) {
  return serviceUrl + "/vantix/download/?1=1&uid=" + uid + "&sign=" + SignText(uid, key);
}

std::string BuildRateReport(const std::string& key, const std::string& uid, int rate) {
  const std::string rateText = std::to_string(rate);
  return "uid=" + uid + "&rate=" + rateText + "&sign=" + SignConcat(rateText, uid, key);
}
