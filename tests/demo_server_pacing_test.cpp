// The demo server's paced bodies: what the demo relies on to show progress.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tools/demo_server/demo_server.h"

namespace {

constexpr std::uint64_t kFileSize = 1 << 20;

std::string Expected(std::uint64_t from, std::uint64_t to) {
  std::string bytes;
  for (std::uint64_t at = from; at < to; ++at) bytes += static_cast<char>(demo::VirtualByte(at));
  return bytes;
}

TEST(DemoServerPacing, WholeBodyAndRangeTakeAtLeastTheirTimeAtTheRate) {
  demo::Server server;
  demo::Options options;
  options.virtualSize = kFileSize;
  options.bytesPerSecond = kFileSize * 2;  // the whole file in half a second
  ASSERT_TRUE(server.Start(options));
  httplib::Client client(server.BaseUrl());
  const std::string path = server.FileUrl().substr(server.BaseUrl().size());

  auto started = std::chrono::steady_clock::now();
  const auto whole = client.Get(path);
  ASSERT_TRUE(whole);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
  EXPECT_EQ(whole->status, 200);
  EXPECT_TRUE(whole->body == Expected(0, kFileSize));

  // A resumed request is paced from its own start, not from the file's.
  started = std::chrono::steady_clock::now();
  const auto tail = client.Get(path, {{"Range", "bytes=524288-"}});
  ASSERT_TRUE(tail);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  EXPECT_EQ(tail->status, 206);
  EXPECT_TRUE(tail->body == Expected(kFileSize / 2, kFileSize));
}

// The rate is the link's: four connections at once share it, so the file
// takes as long as over one, not a quarter of that.
TEST(DemoServerPacing, ConnectionsAtOnceShareTheRate) {
  demo::Server server;
  demo::Options options;
  options.virtualSize = kFileSize;
  options.bytesPerSecond = kFileSize * 2;  // the whole file in half a second
  ASSERT_TRUE(server.Start(options));
  const std::string path = server.FileUrl().substr(server.BaseUrl().size());
  constexpr std::uint64_t kQuarter = kFileSize / 4;
  std::vector<std::string> bodies(4);
  std::vector<std::thread> connections;
  const auto started = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < 4; ++i) {
    connections.emplace_back([&, i] {
      httplib::Client client(server.BaseUrl());
      const std::string range =
          "bytes=" + std::to_string(i * kQuarter) + "-" + std::to_string((i + 1) * kQuarter - 1);
      if (const auto answer = client.Get(path, {{"Range", range}})) bodies[i] = answer->body;
    });
  }
  for (std::thread& connection : connections) connection.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
  for (std::uint64_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(bodies[i] == Expected(i * kQuarter, (i + 1) * kQuarter)) << i;
  }
}

}  // namespace
