/*
 * Feeds whole Metalink documents, put together from small text fragments, to ParseMetalink and
 * compares either the fields it fills or the reason it gives for refusing. Document wraps a file
 * body in the root and file elements, and Pieces writes a list of hashes whose count is
 * independent of the file size, so the tables can hold lists that fit and lists that do not.
 * Accepted and refused documents each have their own table and parameterised test.
 */
#include "download/metalink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The three values differ so that a mix-up shows: A stands for the whole file, B and C for its
// pieces. They have to be defined above kHash, because strings at namespace scope are initialised
// from top to bottom within a file.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');
const std::string kHashC(64, 'c');

// The arguments go into the XML unescaped, so a caller can also pass a wrong namespace or a bad
// name, but a quote or an ampersand in them would change the document itself.
std::string Document(const std::string& fileBody, const std::string& ns = kMetalinkNamespace,
                     const std::string& name = "game.zip") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metalink xmlns=\"" + ns + "\">\n  <file name=\"" +
         name + "\">\n" + fileBody + "  </file>\n</metalink>\n";
}

std::string Pieces(std::uint64_t length, int count, const std::string& type = "sha-256") {
  std::string text = "    <pieces length=\"" + std::to_string(length) + "\" type=\"" + type + "\">\n";
  // Hashes alternate from B, so the first piece is always kHashB, which the test of accepted
  // documents relies on.
  for (int i = 0; i < count; ++i) text += "      <hash>" + (i % 2 ? kHashC : kHashB) + "</hash>\n";
  return text + "    </pieces>\n";
}

// At a piece length of 16384 this size needs three pieces: two cover 32768 bytes and the last one
// holds the remaining 7232.
const std::string kSize = "    <size>40000</size>\n";
const std::string kHash = "    <hash type=\"sha-256\">" + kHashA + "</hash>\n";
// The order here differs from the expected one on purpose: priority 1 comes first, then 2, then
// the address without a priority. The ftp address is left out despite its priority 1, and the
// spaces around the https address must be trimmed.
const std::string kMirrors =
    "    <url priority=\"2\">http://b.example/game.zip</url>\n"
    "    <url location=\"de\" priority=\"1\"> https://a.example/game.zip </url>\n"
    "    <url>http://c.example/game.zip</url>\n"
    "    <url priority=\"1\">ftp://d.example/game.zip</url>\n";

// When a document has no SHA-256 pieces, both pieceLength and pieces are expected to be 0.
struct GoodCase {
  const char* name;
  std::string text;
  std::uint64_t size;
  std::uint64_t pieceLength;
  std::size_t pieces;
  std::vector<std::string> mirrors;
};

void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.name; }

std::vector<GoodCase> GoodCases() {
  const std::vector<std::string> ordered = {"https://a.example/game.zip", "http://b.example/game.zip",
                                            "http://c.example/game.zip"};
  // In uppercase_hex_and_type the digits are capitals, yet the result is compared with the
  // lower-case kHashA, so the reader has to convert them. In foreign_elements_ignored the inner
  // element is also called url, and only its namespace keeps it out of the mirrors.
  return {
      {"whole_file_hash_only", Document(kSize + kHash), 40000, 0, 0, {}},
      {"mirrors_by_priority_ftp_skipped", Document(kSize + kHash + kMirrors), 40000, 0, 0, ordered},
      {"pieces_last_one_short", Document(kSize + kHash + Pieces(16384, 3)), 40000, 16384, 3, {}},
      {"pieces_exact_fit", Document("<size>32768</size>" + kHash + Pieces(16384, 2)), 32768, 16384, 2, {}},
      {"empty_file_no_pieces", Document("<size>0</size>" + kHash + Pieces(16384, 0)), 0, 16384, 0, {}},
      // Other hash types say nothing this reader checks.
      {"other_piece_type_ignored", Document(kSize + kHash + Pieces(16384, 1, "sha-1")), 40000, 0, 0, {}},
      {"other_hash_type_beside", Document(kSize + "<hash type=\"md5\">00</hash>" + kHash), 40000, 0, 0, {}},
      {"uppercase_hex_and_type",
       Document(kSize + "<hash type=\"SHA-256\">" + std::string(64, 'A') + "</hash>"),
       40000,
       0,
       0,
       {}},
      {"foreign_elements_ignored",
       Document(kSize + kHash + "<x:sig xmlns:x=\"urn:other\"><x:url>http://evil/</x:url></x:sig>"),
       40000,
       0,
       0,
       {}},
  };
}

class MetalinkGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(MetalinkGood, IsRead) {
  const GoodCase& c = GetParam();
  Metalink metalink;
  std::string reason;
  // A refused document stops the test here, since the fields compared below would have no meaning;
  // the reason is printed.
  ASSERT_TRUE(ParseMetalink(c.text, metalink, reason)) << reason;
  EXPECT_EQ(metalink.fileName, "game.zip");
  EXPECT_EQ(metalink.size, c.size);
  EXPECT_EQ(metalink.sha256, kHashA);
  EXPECT_EQ(metalink.pieceLength, c.pieceLength);
  EXPECT_EQ(metalink.pieceSha256.size(), c.pieces);
  // Documents without pieces leave the vector empty, and element 0 must not be touched then.
  if (c.pieces > 0) {
    EXPECT_EQ(metalink.pieceSha256[0], kHashB);
  }
  std::vector<std::string> urls;
  for (const MetalinkMirror& mirror : metalink.mirrors) urls.push_back(mirror.url);
  // Vectors are compared element by element, so this checks the order of the mirrors as well as
  // their addresses.
  EXPECT_EQ(urls, c.mirrors);
}

INSTANTIATE_TEST_SUITE_P(Documents, MetalinkGood, ::testing::ValuesIn(GoodCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The reason is compared as a whole, so rewording a message in the reader means changing it here
// too.
struct BadCase {
  const char* name;
  const char* reason;  // as the reader gives it
  std::string text;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

std::vector<BadCase> BadCases() {
  // Fully expanded, the size would be just fifty letters. The expected reason names the document
  // type, so the refusal does not depend on how large an expansion grows.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
      "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\"><file name=\"game.zip\"><size>&b;</size>" +
      kHash + "</file></metalink>";
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"file:///etc/passwd\">"
      "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\"/>";
  // Forty elements inside the root are well-formed XML. Without a depth limit the document would
  // be refused for having no file, which is a different reason.
  std::string deep = "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\">";
  for (int i = 0; i < 40; ++i) deep += "<a>";
  for (int i = 0; i < 40; ++i) deep += "</a>";
  deep += "</metalink>";
  // The numbers are chosen so that one rule decides. Cutting at 120 characters ends the text just
  // behind the "<" of the size element. Forty pieces of 1024 bytes do cover 40000, so only their
  // length is wrong. The size 9007199254740993 is 2^53 + 1 and is refused as a size, while 2^53
  // itself passes that check and fails because three pieces of 16384 cannot cover it.
  return {
      {"empty", "no element found", ""},
      {"not_xml", "syntax error", "[section]\r\nurl=http://h/f\r\n"},
      {"truncated", "unclosed token", Document(kSize + kHash).substr(0, 120)},
      {"metalink3_namespace", "the root is not a Metalink 4 element",
       Document(kSize + kHash, "http://www.metalinker.org/")},
      {"no_namespace", "the root is not a Metalink 4 element", Document(kSize + kHash, "")},
      {"no_file", "no file is described", "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\"></metalink>"},
      {"two_files", "more than one file is described",
       "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\"><file name=\"a\">" + kSize + kHash +
           "</file><file name=\"b\">" + kSize + kHash + "</file></metalink>"},
      {"name_with_directory", "the file name is not a plain name",
       Document(kSize + kHash, kMetalinkNamespace, "../game.zip")},
      {"name_empty", "the file name is not a plain name", Document(kSize + kHash, kMetalinkNamespace, "")},
      {"size_missing", "the size is missing", Document(kHash)},
      {"hash_missing", "the file's SHA-256 is missing", Document(kSize)},
      {"only_md5", "the file's SHA-256 is missing",
       Document(kSize + "<hash type=\"md5\">" + std::string(32, 'a') + "</hash>")},
      {"hash_short", "the file's SHA-256 is malformed",
       Document(kSize + "<hash type=\"sha-256\">abc</hash>")},
      {"two_different_hashes", "two SHA-256 for the file",
       Document(kSize + kHash + "<hash type=\"sha-256\">" + kHashB + "</hash>")},
      {"size_negative", "the size is not a size", Document("<size>-1</size>" + kHash)},
      {"size_past_64_bits", "the size is not a size",
       Document("<size>99999999999999999999999</size>" + kHash)},
      {"size_past_exact_doubles", "the size is not a size",
       Document("<size>9007199254740993</size>" + kHash)},
      {"size_twice", "the size is given twice", Document(kSize + kSize + kHash)},
      {"pieces_too_few", "the piece hashes do not cover the size",
       Document(kSize + kHash + Pieces(16384, 2))},
      {"pieces_too_many", "the piece hashes do not cover the size",
       Document(kSize + kHash + Pieces(16384, 4))},
      {"pieces_for_huge_size", "the piece hashes do not cover the size",
       Document("<size>9007199254740992</size>" + kHash + Pieces(16384, 3))},
      {"piece_length_zero", "the piece length is out of range", Document(kSize + kHash + Pieces(0, 3))},
      {"piece_length_tiny", "the piece length is out of range", Document(kSize + kHash + Pieces(1024, 40))},
      {"piece_hash_malformed", "a piece hash is malformed",
       Document(kSize + kHash + "<pieces length=\"32768\" type=\"sha-256\"><hash>" + kHashB +
                "</hash><hash>zz</hash></pieces>")},
      {"pieces_twice", "SHA-256 pieces are given twice",
       Document(kSize + kHash + Pieces(16384, 3) + Pieces(16384, 3))},
      {"priority_zero", "a priority is out of range",
       Document(kSize + kHash + "<url priority=\"0\">http://a/x</url>")},
      {"priority_huge", "a priority is out of range",
       Document(kSize + kHash + "<url priority=\"1000000\">http://a/x</url>")},
      {"entity_expansion", "a document type is declared", laughs},
      {"external_document_type", "a document type is declared", external},
      {"nested_too_deep", "nested too deep", deep},
  };
}

class MetalinkBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(MetalinkBad, IsRefusedWithReason) {
  Metalink metalink;
  std::string reason;
  EXPECT_FALSE(ParseMetalink(GetParam().text, metalink, reason));
  // The right reason matters as much as the refusal: a document turned down by some other rule
  // would leave the intended one untested.
  EXPECT_EQ(reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Documents, MetalinkBad, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
