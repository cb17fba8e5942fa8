/*
 * Checks when a manifest may bring in a metalink document: its address and its hash must both be
 * given, the hash must match, and the document must agree with the manifest on name, size and file
 * hash. Each case starts three demo servers, one with the document, one behind url= and one with
 * the manifest, whose metalink lines are filled in once the first server's address is known.
 * FetchManifest then runs on a reset task, and the test looks at its answer and at what was
 * stored. A manifest without metalink keys is accepted too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/download_task.h"
#include "download/sha256.h"
#include "tests/support/sandbox.h"
#include "tests/support/task_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

using testing_support::ResetTask;

const std::string kFileHash(64, 'a');

// The arguments go in as given, with no XML escaping, so name must not hold characters such as &
// or <.
std::string MetalinkText(const std::string& name, const std::string& size, const std::string& sha256) {
  return "<?xml version=\"1.0\"?>\n<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\">\n<file name=\"" +
         name + "\">\n<size>" + size + "</size>\n<hash type=\"sha-256\">" + sha256 +
         "</hash>\n<url priority=\"1\">http://127.0.0.1:1/mirror/" + name + "</url>\n</file>\n</metalink>\n";
}

// Besides {A} and {H}, manifestKeys may hold {HU}, the document's hash in uppercase, and {M}, an
// address on the same server where no document is expected.
struct MetalinkCase {
  const char* name;
  std::string document;      // served at the metalink address
  std::string manifestKeys;  // the manifest's lines after url= and file=; {A} and {H} are filled in
  bool accepted;
};

void PrintTo(const MetalinkCase& c, std::ostream* out) { *out << c.name; }

std::vector<MetalinkCase> Cases() {
  const std::string good = MetalinkText("client.zip", "1000", kFileHash);
  const std::string bothKeys = "metalink={A}\r\nmetalink-sha256={H}\r\n";
  return {
      {"no_keys", good, "", true},
      {"keys_alone", good, bothKeys, true},
      {"agrees_with_size_and_hash", good, "size=1000\r\nsha256=" + kFileHash + "\r\n" + bothKeys, true},
      {"hash_in_uppercase", good, "metalink={A}\r\nmetalink-sha256={HU}\r\n", true},
      {"address_without_hash", good, "metalink={A}\r\n", false},
      {"hash_without_address", good, "metalink-sha256={H}\r\n", false},
      {"document_hash_differs", good, "metalink={A}\r\nmetalink-sha256=" + std::string(64, '0') + "\r\n",
       false},
      {"other_size", good, "size=1001\r\n" + bothKeys, false},
      {"other_file_hash", good, "sha256=" + std::string(64, 'b') + "\r\n" + bothKeys, false},
      {"other_file_name", MetalinkText("setup.exe", "1000", kFileHash), bothKeys, false},
      {"not_a_metalink", "<html><body>hello</body></html>", bothKeys, false},
      {"address_not_served", good, "metalink={M}\r\nmetalink-sha256={H}\r\n", false},
  };
}

class ManifestMetalink : public ::testing::TestWithParam<MetalinkCase> {};

TEST_P(ManifestMetalink, IsUsedOnlyWhenVouchedForAndAgreeing) {
  const MetalinkCase& c = GetParam();
  testing_support::Sandbox sandbox;
  testing_support::WriteFile(sandbox / "client.meta4", c.document);
  demo::Server documents;
  demo::Options documentOptions;
  documentOptions.filePath = sandbox / "client.meta4";
  documentOptions.fileName = "client.meta4";
  ASSERT_TRUE(documents.Start(documentOptions));

  std::string keys = c.manifestKeys;
  // Taken over the same string that was written to disk, so it matches as long as the file is
  // served byte for byte.
  const std::string hash = Sha256::HexOf(c.document);
  std::string upper = hash;
  for (char& digit : upper) digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
  for (const auto& [mark, value] :
       std::vector<std::pair<std::string, std::string>>{{"{A}", documents.FileUrl()},
                                                        {"{M}", documents.BaseUrl() + "/absent.meta4"},
                                                        {"{HU}", upper},
                                                        {"{H}", hash}}) {
    // Searches from the start after each replacement, so a value must not contain its own mark or
    // the loop would never end. {H} does not match inside {HU}, so the order of the marks makes no
    // difference.
    for (std::size_t at; (at = keys.find(mark)) != std::string::npos;) keys.replace(at, mark.size(), value);
  }
  demo::Server server;
  demo::Options options;
  options.virtualSize = 1000;
  ASSERT_TRUE(server.Start(options));
  DownloadTask& task = ResetTask();
  const std::string manifest = "[section]\r\nurl=" + server.FileUrl() + "\r\nfile=client.zip\r\n" + keys;
  task.settings.traceManifestFetch = false;
  demo::Server manifestServer;
  demo::Options manifestOptions;
  manifestOptions.virtualSize = 1;
  manifestOptions.manifestBody = manifest;
  ASSERT_TRUE(manifestServer.Start(manifestOptions));
  task.settings.manifestUrl = manifestServer.BaseUrl() + "/JWDownload.txt";

  EXPECT_EQ(task.FetchManifest(), c.accepted);
  const bool named = c.manifestKeys.find("metalink=") != std::string::npos;
  if (c.accepted && named) {
    // ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(task.metalink.has_value());
    EXPECT_EQ(task.metalink->mirrors.size(), 1u);
    // What the vouched-for document says of the file becomes what is checked.
    EXPECT_EQ(task.expectedSize, 1000);
    EXPECT_EQ(task.expectedSha256, kFileHash);
  } else {
    // Reached by the refused manifests and by no_keys, which is accepted but names no metalink.
    EXPECT_FALSE(task.metalink.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Manifests, ManifestMetalink, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
