// Which names extraction writes, and where: names that would leave the install
// directory, existing links and other things in an entry's place, and names in
// the Chinese Windows code page.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/entry_rules.h"
#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"
#include "tests/support/zip_writers.h"

using testing_support::ListTree;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;
using testing_support::ZipEntrySpec;

namespace {

namespace fs = std::filesystem;

// Unpacks into <sandbox>/outer/game; <sandbox>/outer holds a decoy that no
// entry may reach.
class PathFixture {
 public:
  PathFixture() {
    fs::create_directories(game());
    WriteFile(sandbox_ / "outer/decoy.dll", "original");
    g_extractProgress = nullptr;
  }
  std::string outer() const { return sandbox_ / "outer"; }
  std::string game() const { return sandbox_ / "outer/game"; }
  std::string archive() const { return sandbox_ / "outer/game/client.zip"; }

  bool Extract(const std::vector<ZipEntrySpec>& entries) {
    EXPECT_TRUE(testing_support::WriteZip(archive(), entries));
    ::testing::internal::CaptureStdout();
    const bool result = ZO_UncompressFile(archive().c_str(), &failure);
    printed = ::testing::internal::GetCapturedStdout();
    return result;
  }
  std::set<std::string> OuterTree() const { return ListTree(outer()); }

  Sandbox sandbox_;
  std::string printed;
  ExtractFailure failure;
};

struct RefusedCase {
  std::string label;
  std::string name;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class RefusedNameTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedNameTest, IsSkippedAndNothingLandsOutside) {
  PathFixture fixture;
  std::string name = GetParam().name;
  if (name == "<absolute>") name = fixture.outer() + "/decoy.dll";
  EXPECT_TRUE(fixture.Extract({{name, "evil"}, {"ok.txt", "fine"}}));
  EXPECT_EQ(fixture.OuterTree(),
            (std::set<std::string>{"decoy.dll", "game/", "game/client.zip", "game/ok.txt"}));
  EXPECT_EQ(ReadFile(fixture.outer() + "/decoy.dll"), "original");
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(RefusedCase{"DotDotSlash", "../decoy.dll"},
                      RefusedCase{"DotDotBackslash", "..\\decoy.dll"},
                      RefusedCase{"DotDotInside", "data/../../decoy.dll"},
                      RefusedCase{"DotDotDirectory", "../newdir/"},
                      RefusedCase{"Absolute", "<absolute>"},
                      RefusedCase{"BackslashRoot", "\\decoy.dll"},
                      RefusedCase{"DriveLetter", "C:\\decoy.dll"}),
    [](const auto& info) { return info.param.label; });

TEST(ExtractLinkTest, ExistingLinksAreNotWrittenThrough) {
  PathFixture fixture;
  fs::create_directory_symlink(fixture.outer(), fixture.game() + "/up");
  fs::create_symlink(fixture.outer() + "/decoy.dll", fixture.game() + "/linked.dll");
  EXPECT_FALSE(fixture.Extract({{"up/decoy.dll", "evil"},
                                {"up/planted/x.dll", "evil"},
                                {"linked.dll", "evil"},
                                {"ok.txt", "fine"}}));
  EXPECT_EQ(ReadFile(fixture.outer() + "/decoy.dll"), "original");
  EXPECT_EQ(fixture.OuterTree(),
            (std::set<std::string>{"decoy.dll", "game/", "game/client.zip", "game/ok.txt",
                                   "game/up", "game/linked.dll"}));
  EXPECT_NE(fixture.printed.find("error opening " + fixture.game() + "/linked.dll\n"),
            std::string::npos);
}

// What an earlier pass, or someone else, left under an entry's name.
struct InPlaceCase {
  std::string label;
  enum Kind { kFifo, kDevice, kHardLink } kind;
  bool replaced;  // else the entry fails and the thing stays
};
void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.label; }

class InPlaceTest : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceTest, IsNeitherOpenedNorWrittenThrough) {
  const InPlaceCase& c = GetParam();
  PathFixture fixture;
  fs::create_directory(fixture.game() + "/data");
  const std::string target = fixture.game() + "/data/table.bin";
  switch (c.kind) {
    // No one reads it: opened for writing, it would wait for a reader for ever.
    case InPlaceCase::kFifo:
      ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
      break;
    // Like /dev/null: written through, every byte would be lost.
    case InPlaceCase::kDevice:
      if (::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no right to make a device node here";
      }
      break;
    case InPlaceCase::kHardLink:
      fs::create_hard_link(fixture.outer() + "/decoy.dll", target);
      break;
  }
  const fs::file_type before = fs::symlink_status(target).type();

  EXPECT_EQ(fixture.Extract({{"data/table.bin", "new table"}, {"ok.txt", "fine"}}), c.replaced);

  EXPECT_EQ(ReadFile(fixture.game() + "/ok.txt"), "fine");
  EXPECT_EQ(ReadFile(fixture.outer() + "/decoy.dll"), "original");
  if (c.replaced) {
    EXPECT_EQ(ReadFile(target), "new table");
    EXPECT_EQ(fs::hard_link_count(target), 1u);
    EXPECT_EQ(fs::hard_link_count(fixture.outer() + "/decoy.dll"), 1u);
  } else {
    EXPECT_EQ(fs::symlink_status(target).type(), before);
    EXPECT_EQ(fixture.failure.kind, ExtractFailure::Kind::kEntryNotWritten);
    EXPECT_EQ(fixture.failure.entry, target);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InPlaceTest,
    ::testing::Values(InPlaceCase{"Fifo", InPlaceCase::kFifo, false},
                      InPlaceCase{"Device", InPlaceCase::kDevice, false},
                      InPlaceCase{"HardLinkedFile", InPlaceCase::kHardLink, true}),
    [](const auto& info) { return info.param.label; });

// Raw bytes of names as Chinese Windows stores them (GBK, no UTF-8 flag).
const std::string kGbkGameData = "\xd3\xce\xcf\xb7/\xca\xfd\xbe\xdd.txt";  // 游戏/数据.txt
const std::string kGbkCage = "\xbb\x5c.txt";   // 籠.txt: the trail byte is a backslash
const std::string kGbkThatIsUtf8 = "\xc3\xa9.txt";  // 茅.txt in GBK, é.txt in UTF-8

struct NameCase {
  std::string label;
  std::vector<ZipEntrySpec> entries;
  std::set<std::string> files;  // expected below the install directory, besides the archive
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class EntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, IsWrittenUnderItsUtf8Name) {
  PathFixture fixture;
  EXPECT_TRUE(fixture.Extract(GetParam().entries));
  std::set<std::string> expected = GetParam().files;
  expected.insert("client.zip");
  EXPECT_EQ(ListTree(fixture.game()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    ::testing::Values(
        NameCase{"GbkWithoutFlag",
                 {{kGbkGameData, "d"}, {kGbkCage, "c"}, {kGbkThatIsUtf8, "m"}},
                 {"游戏/", "游戏/数据.txt", "籠.txt", "茅.txt"}},
        NameCase{"Utf8WithoutFlag",
                 {{"é.txt", "e"}, {"游戏/数据.txt", "d"}},
                 {"é.txt", "游戏/", "游戏/数据.txt"}},
        NameCase{"FlaggedUtf8BesideGbk",
                 {{"é.txt", "e", kUtf8NameFlag}, {kGbkGameData, "d"}},
                 {"é.txt", "游戏/", "游戏/数据.txt"}},
        NameCase{"BackslashSeparators",
                 {{"data\\maps\\a.bin", "a"}},
                 {"data/", "data/maps/", "data/maps/a.bin"}},
        // 0x80 alone and 0xff are no GBK or GB18030 sequence: code page 437,
        // also for the names that would be valid GBK (0xb0 0xa4) or UTF-8.
        NameCase{"CodePage437",
                 {{"\x80\xff.txt", "x"}, {"Men\x81/caf\x82.txt", "c"}, {"\xb0\xa4.dat", "g"},
                  {"\xc3\xa9.txt", "u"}, {"é.txt", "f", kUtf8NameFlag}},
                 {"Ç\u00a0.txt", "Menü/", "Menü/café.txt", "░ñ.dat", "├⌐.txt", "é.txt"}}),
    [](const auto& info) { return info.param.label; });

// A file and then a folder of the same name, as Go's archive/zip writes
// them when told to: the folder replaces the file this pass wrote, as bsdtar
// has it.
TEST(EntryNameTest, FolderAfterAFileOfItsNameReplacesItAsBsdtarDoes) {
  PathFixture fixture;
  const std::vector<ZipEntrySpec> entries = {
      {"a/", ""}, {"a/b", "a file"}, {"a/b/", ""}, {"a/b/c", "below"}};
  EXPECT_TRUE(fixture.Extract(entries)) << fixture.printed;
  EXPECT_EQ(ListTree(fixture.game()),
            (std::set<std::string>{"client.zip", "a/", "a/b/", "a/b/c"}));
  EXPECT_EQ(ReadFile(fixture.game() + "/a/b/c"), "below");
  if (testing_support::FindProgram("bsdtar").empty()) return;
  const std::string reference = fixture.sandbox_ / "reference";
  const std::string scratch = fixture.sandbox_ / "scratch";
  fs::create_directory(reference);
  fs::create_directory(scratch);
  std::string log;
  ASSERT_TRUE(testing_support::RunProgram({"bsdtar", "-x", "-f", fixture.archive(), "-C", reference},
                                          scratch, scratch, log))
      << log;
  std::set<std::string> ours = ListTree(fixture.game());
  ours.erase("client.zip");
  EXPECT_EQ(ours, ListTree(reference));
}

// Python's zipfile writes names as they are handed to it when told to, as
// the writers of the format's early days did: in code page 437, unflagged.
TEST(EntryNameTest, Cp437NamesFromPythonAreDecoded) {
  if (testing_support::FindProgram("python3").empty()) GTEST_SKIP() << "python3 is missing";
  PathFixture fixture;
  const std::string script = fixture.sandbox_ / "cp437.py";
  WriteFile(script,
            "import sys, zipfile\n"
            "class Raw(zipfile.ZipInfo):\n"
            "    __slots__ = ('raw',)\n"
            "    def _encodeFilenameFlags(self):\n"
            "        return self.raw, self.flag_bits\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    for name in ['Men\u00fc/Caf\u00e9 \u00bd.txt', '\u2591\u00f1.dat']:\n"
            "        info = Raw(name)\n"
            "        info.raw = name.encode('cp437')\n"
            "        z.writestr(info, name)\n");
  std::string log;
  ASSERT_TRUE(testing_support::RunProgram({"python3", script, fixture.archive()},
                                          fixture.sandbox_.path().string(),
                                          fixture.sandbox_.path().string(), log))
      << log;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(ZO_UncompressFile(fixture.archive().c_str(), &fixture.failure));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ListTree(fixture.game()), (std::set<std::string>{"client.zip", "Menü/",
                                                             "Menü/Café ½.txt", "░ñ.dat"}));
  EXPECT_EQ(ReadFile(fixture.game() + "/Menü/Café ½.txt"), "Menü/Café ½.txt");
}

// The layout of libarchive's test_read_format_zip_7075_utf8_paths.zip, made
// here with Python's zipfile: the directory's names are in code page 437,
// each with an Info-ZIP Unicode path block, while the local headers carry
// other names, of other lengths ("File 2 - xx.txt"). The directory's names
// are the ones written: a block made for its name wins, one made for another
// name is passed over (code page 437 then decodes the name), and a flagged
// UTF-8 name stands as it is. bsdtar 3.6 names the files after the local
// headers, so the files are compared with its by content.
TEST(EntryNameTest, UnicodePathBlocksBesideOtherLocalNamesAreInstalled) {
  if (testing_support::FindProgram("python3").empty()) GTEST_SKIP() << "python3 is missing";
  PathFixture fixture;
  const std::string script = fixture.sandbox_ / "unicode_paths.py";
  WriteFile(script,
            "import struct, sys, zipfile, zlib\n"
            "# local name, directory name, the Unicode path block's name and the\n"
            "# stored name it was made for\n"
            "entries = [('File 1.txt', 'File 1.txt', None, None),\n"
            "           ('File 2 - xx.txt', 'File 2 - \u00f6.txt', 'File 2 - \u00f6.txt', 'File 2 - \u00f6.txt'),\n"
            "           ('File 3 - xx.txt', 'File 3 - \u00e4.txt', 'File 3 - \u00e4.txt', 'File 3 - \u00e4.txt'),\n"
            "           ('File 4 - xx.txt', 'File 4 - \u00e5.txt', 'renamed.txt', 'renamed.txt'),\n"
            "           ('File 5 - \u00fc.txt', 'File 5 - \u00fc.txt', None, None)]\n"
            "path = sys.argv[1]\n"
            "with zipfile.ZipFile(path, 'w') as z:\n"
            "    for i, (local, name, block, madeFor) in enumerate(entries):\n"
            "        info = zipfile.ZipInfo(local, (2014, 11, 6, 7, 54, 2))\n"
            "        info.compress_type = zipfile.ZIP_DEFLATED\n"
            "        if block:\n"
            "            utf8 = block.encode()\n"
            "            info.extra = struct.pack('<HHBI', 0x7075, 5 + len(utf8), 1,\n"
            "                                     zlib.crc32(madeFor.encode('cp437'))) + utf8\n"
            "        z.writestr(info, 'entry %d\\n' % i * 50)\n"
            "data = open(path, 'rb').read()\n"
            "end = data.rindex(b'PK\\x05\\x06')\n"
            "offset = struct.unpack('<I', data[end + 16:end + 20])[0]\n"
            "at, directory = offset, b''\n"
            "for local, name, block, madeFor in entries:\n"
            "    header = data[at:at + 46]\n"
            "    lengths = struct.unpack('<HHH', header[28:34])\n"
            "    rest = data[at + 46 + lengths[0]:at + 46 + sum(lengths)]\n"
            "    # A flagged name is UTF-8 in both headers, as zipfile wrote it.\n"
            "    stored = local.encode() if header[9] & 8 else name.encode('cp437')\n"
            "    directory += header[:28] + struct.pack('<H', len(stored)) + header[30:] + stored + rest\n"
            "    at += 46 + sum(lengths)\n"
            "tail = data[end:end + 12] + struct.pack('<II', len(directory), offset) + data[end + 20:]\n"
            "open(path, 'wb').write(data[:offset] + directory + tail)\n");
  std::string log;
  ASSERT_TRUE(testing_support::RunProgram({"python3", script, fixture.archive()},
                                          fixture.sandbox_.path().string(),
                                          fixture.sandbox_.path().string(), log))
      << log;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(ZO_UncompressFile(fixture.archive().c_str(), &fixture.failure));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(fixture.failure.kind, ExtractFailure::Kind::kNone) << printed;
  std::set<std::string> ours = ListTree(fixture.game());
  ours.erase("client.zip");
  EXPECT_EQ(ours, (std::set<std::string>{"File 1.txt", "File 2 - ö.txt", "File 3 - ä.txt",
                                         "File 4 - å.txt", "File 5 - ü.txt"}));
  if (testing_support::FindProgram("bsdtar").empty()) return;
  const std::string reference = fixture.sandbox_ / "reference";
  const std::string scratch = fixture.sandbox_ / "scratch";
  fs::create_directory(reference);
  fs::create_directory(scratch);
  ASSERT_TRUE(testing_support::RunProgram({"bsdtar", "-x", "-f", fixture.archive(), "-C", reference},
                                          scratch, scratch, log))
      << log;
  const auto contents = [](const std::string& root) {
    std::multiset<std::string> found;
    for (const auto& file : fs::directory_iterator(root)) {
      if (file.path().filename() != "client.zip") found.insert(ReadFile(file.path().string()));
    }
    return found;
  };
  EXPECT_EQ(contents(fixture.game()), contents(reference));
  EXPECT_EQ(contents(reference).size(), 5u);
}

}  // namespace
