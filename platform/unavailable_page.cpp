/*
 * Builds a self-contained HTML page from a translated heading, the reason and the address, each
 * passed through Escaped so that none of it is read as markup.
 */
#include "platform/unavailable_page.h"

#include <cstdio>

#include "platform/translation.h"

namespace platform {
namespace {

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    // Works on the input one byte at a time, so the ampersand of an entity just added is not
    // escaped again.
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      // The bytes of a multi-byte UTF-8 character match no case above, as those are all ASCII, and
      // pass unchanged.
      default: escaped += c; break;
    }
  }
  return escaped;
}

}  // namespace

std::string UnavailablePage(const std::string& address, const std::string& reason) {
  // Room for '#', six hex digits and the terminating zero; the zero padding keeps short values at
  // six digits, so 0x00ff10 gives #00ff10.
  char background[8];
  std::snprintf(background, sizeof(background), "#%06x", kUnavailablePageBackground);
  // The skin's night colours and its gold; nothing is fetched from outside.
  return std::string("<!DOCTYPE html><html><head><meta charset='utf-8'><style>") +
         "html,body{margin:0;height:100%;background:" + background +
         ";color:#f2ead8;font-family:sans-serif;}"
         "body{display:flex;align-items:center;justify-content:center;}"
         "div{max-width:80%;text-align:center;}"
         "h1{font-size:20px;color:#e8c35a;font-weight:bold;margin:0 0 12px;}"
         "p{font-size:12px;color:#b9b3c9;margin:4px 0;word-break:break-all;}"
         "</style></head><body><div><h1>" +
         Escaped(Translated("活动页面暂时无法打开")) + "</h1><p>" + Escaped(reason) + "</p><p>" + Escaped(address) +
         "</p></div></body></html>";
}

}  // namespace platform
