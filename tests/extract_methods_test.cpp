// Archives of every compression method, made at run time by the zip writers
// Debian ships. The methods extraction supports come out byte for byte as
// bsdtar extracts them, in the same pieces as ever, whether the workers or the
// pass decode them; the others are refused entry by entry, nothing is written
// for them, and the pass is not whole.
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/extract_run.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"

using testing_support::ListTree;
using testing_support::ReadFile;
using testing_support::Sandbox;

namespace {

namespace fs = std::filesystem;

// Each test builds a small tree in a sandbox, has an external writer pack it with one compression
// method, extracts the archive and checks the outcome. A case pairs a writer and its options with
// either no refusal or the start of the expected diagnostic, and runs at two sizes. The archive
// must be made first, since both the extraction and the later bsdtar run read it. Refused methods
// end at the checks on one entry; the others go on to a full comparison with bsdtar's tree.
enum class Writer { kInfoZip, kSevenZip, kPython, kBsdtar };

// The label becomes part of the test's name, so it holds only letters and digits, as GoogleTest
// requires.
struct MethodCase {
  const char* label;
  Writer writer;
  // Placed between the program's fixed arguments and the archive name. For Python it holds the
  // name of a zipfile constant, such as ZIP_BZIP2.
  std::vector<std::string> options;
  // The start of the diagnostic for a refused entry; null when unpacked.
  const char* refusal;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.label; }

// Below the amount that starts the workers, or well above it with entries of
// many decoded blocks.
enum class Size { kSmall, kLarge };

// With python3 -c, sys.argv[0] is "-c", so the method comes first, then the archive, then the
// files. getattr turns the text "ZIP_STORED" into zipfile.ZIP_STORED.
const char* const kPythonWriter =
    "import sys, zipfile\n"
    "method, archive, *files = sys.argv[1:]\n"
    "with zipfile.ZipFile(archive, 'w', getattr(zipfile, method)) as z:\n"
    "    for name in files: z.write(name)\n";

std::vector<std::string> WriterCommand(const MethodCase& c, const std::string& archive) {
  std::vector<std::string> command;
  switch (c.writer) {
    case Writer::kInfoZip:
      command = {"/usr/bin/zip", "-q", "-r"};
      break;
    case Writer::kSevenZip:
      command = {"/usr/bin/7z", "a", "-tzip"};
      break;
    case Writer::kPython:
      command = {"/usr/bin/python3", "-c", kPythonWriter};
      break;
    case Writer::kBsdtar:
      command = {"/usr/bin/bsdtar", "--format", "zip"};
      break;
  }
  command.insert(command.end(), c.options.begin(), c.options.end());
  // -f takes the next argument as its value, so this has to come right before the archive name and
  // after the options.
  if (c.writer == Writer::kBsdtar) command.push_back("-cf");
  command.push_back(archive);
  if (c.writer == Writer::kPython) {
    // ZipFile.write does not descend into folders, so the files are named one by one; the other
    // writers walk data themselves.
    command.insert(command.end(), {"data/table.txt", "data/blob.bin", "run.sh", "empty.txt"});
  } else {
    command.insert(command.end(), {"data", "run.sh", "empty.txt"});
  }
  return command;
}

class ExtractMethodTest : public ::testing::TestWithParam<std::tuple<MethodCase, Size>> {
 protected:
  // The archive lies in the folder it is extracted to, so client.zip turns up in that folder's
  // listing.
  std::string game() const { return sandbox_ / "game"; }
  std::string archive() const { return sandbox_ / "game/client.zip"; }
  std::string out(const std::string& name) const { return game() + "/" + name; }

  // The game's files in src/, the archive the writer makes of them, and what
  // bsdtar extracts from it in ref/.
  void WriteArchive(const MethodCase& c, Size size) {
    // The large table is 3 * 1048576 + 5000 = 3150728 bytes, which is not a whole number of MiB;
    // the small one is 200000.
    const bool large = size == Size::kLarge;
    fs::create_directories(sandbox_ / "src/data");
    fs::create_directories(game());
    const std::size_t tableBytes = large ? 3 * 1024 * 1024 + 5000 : 200000;
    testing_support::WriteFile(sandbox_ / "src/data/table.txt",
                               testing_support::CompressibleText(tableBytes));
    testing_support::WriteFile(sandbox_ / "src/data/blob.bin",
                               testing_support::RandomBytes(large ? 700000 : 50000));
    testing_support::WriteScript(sandbox_ / "src/run.sh", "echo started");
    testing_support::WriteFile(sandbox_ / "src/empty.txt", "");
    // The writer runs inside src, so entries get relative names such as data/table.txt. The
    // archive is outside src and cannot pack itself.
    ASSERT_EQ(Run(WriterCommand(c, archive()), sandbox_ / "src"), 0) << ReadFile(sandbox_ / "err");
  }

  int Run(const std::vector<std::string>& command, const std::string& workDir) {
    testing_support::ChildProcess child(command, {}, workDir, sandbox_ / "out", sandbox_ / "err");
    return child.Wait();
  }

  Sandbox sandbox_;
};

// Gives 0 when stat fails, so a missing run.sh fails the execute check.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST_P(ExtractMethodTest, UnpacksAsBsdtarOrRefusesTheEntry) {
  const auto& [method, size] = GetParam();
  WriteArchive(method, size);
  // A failed ASSERT in WriteArchive returns only from that method, so the test has to stop here
  // itself.
  if (HasFatalFailure()) return;
  const testing_support::ExtractRun run = testing_support::RunExtraction(archive());

  if (method.refusal != nullptr) {
    EXPECT_FALSE(run.whole);
    // For the password case this is "unsupported encryption in ", the full path of data/table.txt
    // and a newline, so the reason must stand right before the path.
    const std::string line = std::string(method.refusal) + " in " + out("data/table.txt") + "\n";
    EXPECT_NE(run.printed.find(line), std::string::npos) << run.printed;
    EXPECT_FALSE(fs::exists(out("data/table.txt")));
    EXPECT_TRUE(run.PiecesOf(out("data/table.txt")).empty());
    return;
  }

  EXPECT_TRUE(run.whole) << run.printed;
  EXPECT_EQ(run.printed.find("error"), std::string::npos) << run.printed;
  fs::create_directory(sandbox_ / "ref");
  ASSERT_EQ(Run({"/usr/bin/bsdtar", "-xf", archive(), "-C", sandbox_ / "ref"}, sandbox_ / "ref"), 0)
      << ReadFile(sandbox_ / "err");
  std::set<std::string> unpacked = ListTree(game());
  unpacked.erase("client.zip");
  const std::set<std::string> reference = ListTree(sandbox_ / "ref");
  EXPECT_EQ(unpacked, reference);
  for (const std::string& name : reference) {
    // Folders are listed with a trailing slash and have no content to compare.
    if (name.back() == '/') continue;
    const std::string expected = ReadFile(sandbox_ / ("ref/" + name));
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both contents, up to 3
    // MB each.
    EXPECT_TRUE(ReadFile(out(name)) == expected) << name;
    EXPECT_EQ(run.PiecesOf(out(name)), testing_support::WholeEntryPieces(expected.size())) << name;
  }
  // empty.txt is left out of the sum as it has no bytes to add.
  EXPECT_EQ(run.BytesOf(out("data/table.txt")) + run.BytesOf(out("data/blob.bin")) +
                run.BytesOf(out("run.sh")),
            run.total);
  // Every one of these writers records Unix permissions.
  EXPECT_NE(ModeOf(out("run.sh")) & S_IXUSR, 0u);
  EXPECT_EQ(ModeOf(out("data/table.txt")) & 0111, 0u);
}

// 17 methods times two sizes give 34 tests; six of the methods are refused. InfoZipPassword is
// refused for its encryption, SevenZipAes by its method number, 99.
INSTANTIATE_TEST_SUITE_P(
    Writers, ExtractMethodTest,
    ::testing::Combine(
        ::testing::Values(
            MethodCase{"InfoZipDeflate", Writer::kInfoZip, {}, nullptr},
            MethodCase{"InfoZipStore", Writer::kInfoZip, {"-Z", "store"}, nullptr},
            MethodCase{"InfoZipBzip2", Writer::kInfoZip, {"-Z", "bzip2"}, nullptr},
            MethodCase{"InfoZipPassword", Writer::kInfoZip, {"-P", "secret"},
                       "unsupported encryption"},
            MethodCase{"SevenZipDeflate", Writer::kSevenZip, {"-mm=Deflate"}, nullptr},
            MethodCase{"SevenZipCopy", Writer::kSevenZip, {"-mm=Copy"}, nullptr},
            MethodCase{"SevenZipBzip2", Writer::kSevenZip, {"-mm=BZip2"}, nullptr},
            MethodCase{"SevenZipLzma", Writer::kSevenZip, {"-mm=LZMA"},
                       "unsupported compression method 14 (LZMA)"},
            MethodCase{"SevenZipPpmd", Writer::kSevenZip, {"-mm=PPMd"},
                       "unsupported compression method 98 (PPMd)"},
            MethodCase{"SevenZipDeflate64", Writer::kSevenZip, {"-mm=Deflate64"},
                       "unsupported compression method 9 (Deflate64)"},
            MethodCase{"SevenZipAes", Writer::kSevenZip, {"-psecret", "-mem=AES256"},
                       "unsupported compression method 99 (AES encryption)"},
            MethodCase{"PythonStored", Writer::kPython, {"ZIP_STORED"}, nullptr},
            MethodCase{"PythonDeflated", Writer::kPython, {"ZIP_DEFLATED"}, nullptr},
            MethodCase{"PythonBzip2", Writer::kPython, {"ZIP_BZIP2"}, nullptr},
            MethodCase{"PythonLzma", Writer::kPython, {"ZIP_LZMA"},
                       "unsupported compression method 14 (LZMA)"},
            MethodCase{"BsdtarDeflate", Writer::kBsdtar, {}, nullptr},
            MethodCase{"BsdtarStore", Writer::kBsdtar, {"--options", "zip:compression=store"},
                       nullptr}),
        ::testing::Values(Size::kSmall, Size::kLarge)),
    [](const ::testing::TestParamInfo<std::tuple<MethodCase, Size>>& info) {
      // Size is added to keep names unique, as in InfoZipStoreSmall and InfoZipStoreLarge.
      return std::string(std::get<0>(info.param).label) +
             (std::get<1>(info.param) == Size::kLarge ? "Large" : "Small");
    });

}  // namespace
