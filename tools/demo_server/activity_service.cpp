// The demo's activity service: the page shown in the downloader's window and
// the endpoint of its signed progress reports. Signatures are checked with an
// MD5 of our own here rather than the downloader's signing code, so that a
// test against this server really checks the downloader's rule.
#include <openssl/evp.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "tools/demo_server/demo_server.h"

namespace demo {
namespace {

// The three routes share a prefix yet do not answer for one another: httplib matches a pattern
// against the entire path, so this one does not catch the two longer paths.
constexpr char kPagePath[] = "/vantix/download/";
constexpr char kOtherPagePath[] = "/vantix/download/news.html";
constexpr char kReportPath[] = "/vantix/download/pushNums.html";

// Inline, so neither page needs a second request for its looks. The ok and bad classes are picked
// by ServeActivityPage.
constexpr char kStyle[] =
    "<style>"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "font-family:'Segoe UI',Helvetica,Arial,sans-serif;color:#f2f4f8;"
    "background:linear-gradient(135deg,#1d2b4f 0%,#3a1c4f 55%,#6b2c3a 100%)}"
    ".card{width:min(560px,88vw);padding:28px 32px;border-radius:14px;"
    "background:rgba(10,14,28,.72);box-shadow:0 12px 40px rgba(0,0,0,.45)}"
    "h1{margin:0 0 6px;font-size:24px;letter-spacing:.5px}"
    ".sub{margin:0 0 20px;color:#aab3c5;font-size:14px}"
    ".badge{display:inline-block;padding:6px 12px;border-radius:999px;font-weight:600;font-size:14px}"
    ".ok{background:#1f8a4c}.bad{background:#b3343c}"
    "dl{margin:18px 0;font-size:13px}dt{color:#aab3c5}"
    "dd{margin:2px 0 10px;font-family:monospace;word-break:break-all}"
    "a{color:#ffcf5c;font-weight:600}"
    "</style>";

// One pass over the input, so the ampersands it adds are not escaped again: "a<b" becomes
// "a&lt;b".
std::string HtmlEscape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Bytes outside printable ASCII become \u00XX, so any identifier gives a
// valid JSON string.
std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string Md5UpperHex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // An empty result marks a failed digest. SignatureMatches refuses an empty signature first, so
  // the failure cannot pass for a match.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return "";
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

// The pairs of a report body, taken as they are (the downloader does not
// escape them); the first occurrence of a key wins.
std::map<std::string, std::string> ParsePairs(const std::string& body) {
  std::map<std::string, std::string> pairs;
  std::size_t start = 0;
  // The bound includes body.size(): an empty body gives one empty piece, skipped for want of '='.
  // After the last piece, start is size + 1 and the loop ends.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    // Splits at the first '=', so "sign=a=b" keeps "a=b" as its value; emplace leaves an existing
    // key alone.
    if (equals != std::string::npos) pairs.emplace(pair.substr(0, equals), pair.substr(equals + 1));
    start = end + 1;
  }
  return pairs;
}

bool ParseRate(const std::string& text, int& rate) {
  // strtol would accept leading blanks and a plus sign, so " 5" and "+5" are refused here. "5-3"
  // gets through, and is refused below because strtol stops at the dash.
  if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would refuse a
  // good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
  rate = static_cast<int>(value);
  return true;
}

}  // namespace

// The getters return copies made under the lock, because request threads append while a test
// reads.
std::vector<Report> Server::Reports() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return reports_;
}

int Server::RejectedReports() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return rejectedReports_;
}

std::vector<PageVisit> Server::PageVisits() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return pageVisits_;
}

// Start calls this before it listens. The handlers hold this, so the server must outlive its
// listener.
void Server::AddActivityRoutes() {
  http_.Get(kPagePath, [this](const httplib::Request& request, httplib::Response& response) {
    ServeActivityPage(request, response);
  });
  http_.Get(kOtherPagePath, [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string("<!doctype html><html><head><meta charset=\"utf-8\">"
                                     "<title>Orvane demo news</title>") +
                             kStyle +
                             "</head><body><div class=\"card\"><h1>Orvane demo news</h1>"
                             "<p class=\"sub\">A second page of the demo activity service, "
                             "opened from a link that asks for a new window.</p></div></body></html>",
                         "text/html; charset=utf-8");
  });
  http_.Post(kReportPath, [this](const httplib::Request& request, httplib::Response& response) {
    ReceiveReport(request, response);
  });
}

bool Server::SignatureMatches(const std::string& signedText, const std::string& signature) const {
  // The key follows the text directly, and the comparison is exact: a signature in lower-case hex
  // does not match.
  return !signature.empty() && Md5UpperHex(signedText + options_.signingKey) == signature;
}

void Server::ServeActivityPage(const httplib::Request& request, httplib::Response& response) {
  const std::string uid = request.get_param_value("uid");
  // A missing parameter reads as empty, so a visit without sign is invalid. It is still recorded
  // and answered with a page; only the badge differs.
  const bool valid = SignatureMatches(uid, request.get_param_value("sign"));
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    pageVisits_.push_back(PageVisit{uid, valid});
  }
  std::string page = std::string("<!doctype html><html><head><meta charset=\"utf-8\">"
                                 "<title>Orvane demo activity page</title>") +
                     kStyle +
                     "</head><body><div class=\"card\">"
                     "<h1>Orvane demo activity page</h1>"
                     "<p class=\"sub\">Served by orvane-demo-server in place of the game's "
                     "activity service.</p>";
  page += valid ? "<span id=\"signature\" class=\"badge ok\">Signature valid</span>"
                : "<span id=\"signature\" class=\"badge bad\">Signature invalid</span>";
  // The identifier comes from the query string, so it is escaped before it enters the markup.
  page += "<dl><dt>Installation identifier</dt><dd id=\"uid\">" +
          (uid.empty() ? std::string("(empty)") : HtmlEscape(uid)) + "</dd></dl>";
  page += std::string("<a id=\"news\" href=\"") + kOtherPagePath +
          "\" target=\"_blank\">Read the demo news</a>";
  page += "</div></body></html>";
  response.set_content(page, "text/html; charset=utf-8");
}

void Server::ReceiveReport(const httplib::Request& request, httplib::Response& response) {
  // Stalls before anything is parsed or counted, so a held report shows up in no record until the
  // fault is lifted.
  StallWhile(faults_.stallReports);
  const std::map<std::string, std::string> pairs = ParsePairs(request.body);
  // An absent key reads as empty, which then fails as a rate or as a signature.
  auto value = [&pairs](const char* key) {
    const auto found = pairs.find(key);
    return found == pairs.end() ? std::string() : found->second;
  };
  const std::string uid = value("uid");
  const std::string rateText = value("rate");
  // The rate is a placeholder that ParseRate fills in the condition below. The signature covers
  // the rate as text, so "007" must be signed as "007", not as 7.
  Report report{uid, 0};
  // The service signs the rate text first, then the identifier.
  if (!ParseRate(rateText, report.rate) || !SignatureMatches(rateText + uid, value("sign"))) {
    {
      std::lock_guard<std::mutex> guard(recordLock_);
      ++rejectedReports_;
    }
    response.status = 403;
    response.set_content("rejected\n", "text/plain");
    return;
  }
  StoreReport(report);
  response.set_content("ok\n", "text/plain");
}

void Server::StoreReport(const Report& report) {
  // Held through the file write too, so the lines stay whole and in the order of reports_.
  std::lock_guard<std::mutex> guard(recordLock_);
  reports_.push_back(report);
  if (options_.reportsPath.empty()) return;
  // Opened for each report and closed on return, so the line is handed to the file before the
  // client reads "ok". A report of 40 from abc appends {"uid":"abc","rate":40}.
  std::ofstream out(options_.reportsPath, std::ios::binary | std::ios::app);
  out << "{\"uid\":" << JsonString(report.uid) << ",\"rate\":" << report.rate << "}\n";
}

}  // namespace demo
