// The player's language, with the real program in the terminal mode: the
// English catalogue for an English locale, the Chinese texts as written for a
// Chinese one and for a language without a catalogue; and a catalogue that
// has every Chinese text of the sources.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/game_archive.h"
#include "tests/support/made_locales.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

struct LanguageCase {
  const char* name;
  const char* lang;      // LANG
  const char* language;  // LANGUAGE, "" for none
  bool english;          // the English texts, else the Chinese ones
};

std::ostream& operator<<(std::ostream& out, const LanguageCase& value) { return out << value.name; }

// One text of the window logic, one of the status line, in both languages.
constexpr char kManifestFailedZh[] = "获取下载信息失败，请至官网下载最新版本的下载器";
constexpr char kManifestFailedEn[] = "Could not get the download information.";
constexpr char kUnpackingZh[] = "下载完成 开始解压";
constexpr char kUnpackingEn[] = "Download complete, unpacking";

class LanguageTest : public ::testing::TestWithParam<LanguageCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing_support::MadeLocales().empty())
        << "localedef could not make en_US.UTF-8 and zh_CN.UTF-8 (is the locales package installed?)";
    for (const char* dir : {"cwd", "Desktop", "run", "home"}) fs::create_directories(sandbox_ / dir);
    testing_support::WriteScript(sandbox_ / "open.sh", "exit 0\n");
  }

  // The program's headless run against `serverUrl`, in the case's language;
  // its exit status.
  int Run(const std::string& serverUrl) {
    auto environment = testing_support::ProgramEnvironment(serverUrl, sandbox_.path().string());
    for (const auto& [name, value] : testing_support::LanguageEnvironment(GetParam().lang, GetParam().language)) {
      environment[name] = value;
    }
    testing_support::ChildProcess child({ORVANE_DOWNLOADER, "--headless", "--dir", sandbox_ / "games"}, environment,
                                        sandbox_ / "cwd", sandbox_ / "out", sandbox_ / "err");
    EXPECT_TRUE(child.started());
    return child.Wait();
  }

  testing_support::Sandbox sandbox_;
};

TEST_P(LanguageTest, MessagesAndTheStatusLineSpeakTheLocalesLanguage) {
  const bool english = GetParam().english;

  // Nothing listens there: the manifest cannot be fetched.
  EXPECT_EQ(Run("http://127.0.0.1:9"), 1);
  const std::string refused = ReadFile(sandbox_ / "err");
  EXPECT_NE(refused.find(english ? kManifestFailedEn : kManifestFailedZh), std::string::npos) << refused;
  EXPECT_EQ(refused.find(english ? kManifestFailedZh : kManifestFailedEn), std::string::npos) << refused;

  const auto entries = testing_support::GameEntries(sandbox_.path().string(), 1024 * 1024);
  ASSERT_TRUE(testing_support::WriteZip(sandbox_ / "served.zip", entries));
  demo::Server server;
  demo::Options options;
  options.filePath = sandbox_ / "served.zip";
  options.fileName = "client.zip";
  ASSERT_TRUE(server.Start(options));
  EXPECT_EQ(Run(server.BaseUrl()), 0) << ReadFile(sandbox_ / "err");
  const std::string shown = ReadFile(sandbox_ / "out");
  EXPECT_NE(shown.find(english ? kUnpackingEn : kUnpackingZh), std::string::npos) << shown;
  EXPECT_EQ(shown.find(english ? kUnpackingZh : kUnpackingEn), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LanguageTest,
    ::testing::Values(LanguageCase{"english", "en_US.UTF-8", "", true},
                      LanguageCase{"chinese", "zh_CN.UTF-8", "", false},
                      // The program's own texts, as without any locale.
                      LanguageCase{"c_locale", "C.UTF-8", "", false},
                      // Asked for before the locale's own language.
                      LanguageCase{"language_before_lang", "zh_CN.UTF-8", "en", true},
                      // French has no catalogue: the texts as written.
                      LanguageCase{"no_catalogue", "en_US.UTF-8", "fr", false}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// The texts of a PO or POT file, msgid to msgstr, the header left out.
std::map<std::string, std::string> CatalogueTexts(const std::string& content) {
  std::map<std::string, std::string> texts;
  std::string id;
  std::string text;
  std::string* filling = nullptr;
  bool fuzzy = false;
  bool nextFuzzy = false;
  const auto flush = [&] {
    if (!id.empty() && !fuzzy) texts[id] = text;
    id.clear();
    text.clear();
    filling = nullptr;
  };
  const auto quoted = [](const std::string& line) {
    std::string value;
    for (std::size_t at = line.find('"') + 1; at + 1 < line.size(); ++at) {
      if (line[at] != '\\') {
        value += line[at];
        continue;
      }
      const char escaped = line[++at];
      value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    }
    return value;
  };
  std::size_t from = 0;
  while (from <= content.size()) {
    std::size_t end = content.find('\n', from);
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(from, end - from);
    from = end + 1;
    if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) nextFuzzy = true;
    if (line.rfind("msgid ", 0) == 0) {
      flush();
      fuzzy = nextFuzzy;
      nextFuzzy = false;
      id = quoted(line);
      filling = &id;
    } else if (line.rfind("msgstr ", 0) == 0) {
      text = quoted(line);
      filling = &text;
    } else if (line.rfind("\"", 0) == 0 && filling != nullptr) {
      *filling += quoted(line);
    }
  }
  flush();
  return texts;
}

// Han characters or the full-width marks of Chinese text (an ellipsis is no
// sign of either).
bool HasChinese(const std::string& text) {
  for (std::size_t at = 0; at + 2 < text.size(); ++at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if ((lead & 0xF0) != 0xE0) continue;
    const unsigned point = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                           (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
    if ((point >= 0x4E00 && point <= 0x9FFF) || (point >= 0x3000 && point <= 0x303F) ||
        (point >= 0xFF00 && point <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

// The sources as xgettext reads them, with the program's two marks.
TEST(EnglishCatalogueTest, HasEveryChineseTextOfTheSourcesAndNothingElse) {
  testing_support::Sandbox sandbox;
  std::string command = "xgettext --from-code=UTF-8 --language=C++ -k -kTranslated:1 -kN_:1 -o '" +
                        sandbox / "texts.pot" + "'";
  for (const char* folder : {"app", "download", "report", "install", "ui", "platform"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ORVANE_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".cpp" || extension == ".h") command += " '" + entry.path().string() + "'";
    }
  }
  ASSERT_EQ(std::system(command.c_str()), 0) << "xgettext failed";
  const auto marked = CatalogueTexts(ReadFile(sandbox / "texts.pot"));
  const auto english = CatalogueTexts(ReadFile(std::string(ORVANE_SOURCE_DIR) + "/po/en.po"));
  ASSERT_GT(marked.size(), 20u);

  std::set<std::string> chinese;
  for (const auto& [id, unused] : marked) {
    if (HasChinese(id)) chinese.insert(id);
  }
  // The window's own messages among them, exactly as it shows them.
  for (const char* text : {"请不要多开下载器", "已暂停", "下载完成 开始解压", "文件签名无效，已阻止运行", "Orvane下载器"}) {
    EXPECT_EQ(chinese.count(text), 1u) << text;
  }
  for (const std::string& id : chinese) {
    const auto found = english.find(id);
    EXPECT_TRUE(found != english.end() && !found->second.empty() && !HasChinese(found->second))
        << "no English for \"" << id << "\"";
  }
  // A text the sources dropped would live on in the catalogue unseen.
  for (const auto& [id, unused] : english) EXPECT_EQ(marked.count(id), 1u) << "not in the sources: \"" << id << "\"";
}

}  // namespace
