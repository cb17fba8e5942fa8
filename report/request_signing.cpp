/*
 * Appends the key to the values, hashes the result with MD5 and puts the digest last in the page
 * address and the report body, as the sign value.
 */
#include "report/request_signing.h"

#include "platform/digest.h"

std::string Md5Hex(const void* data, std::size_t length) {
  platform::Digest md5(platform::DigestKind::kMd5);
  md5.Update(data, length);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : md5.Bytes()) {
    // High half first, two digits for each byte: 0x0A gives "0A".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string SignText(const std::string& text, const std::string& key) {
  const std::string signedText = text + key;
  return Md5Hex(signedText.data(), signedText.size());
}

std::string SignConcat(const std::string& first, const std::string& second, const std::string& key) {
  // With rate 35 and identifier "AB", the signed text is "35AB" followed by the key.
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
