// A second copy brings the running copy's window forward: the request from
// one side, the answer on the other's loop.
#include <gio/gio.h>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/instance_lock.h"

namespace {

// Runs the default loop, as the window's loop does, until `shown` reaches
// `count`; false after a generous while.
bool LoopUntil(const int& shown, int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (shown < count && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return shown >= count;
}

TEST(ShowRequestTest, EachRequestShowsTheWindowOnTheLoopAndNoneAfterTheListenerWent) {
  int shown = 0;
  {
    platform::ShowRequests requests([&shown] { ++shown; });
    platform::AskRunningInstanceToShow();
    EXPECT_TRUE(LoopUntil(shown, 1));
    platform::AskRunningInstanceToShow();
    EXPECT_TRUE(LoopUntil(shown, 2));
  }
  // Nobody listens: the request neither blocks nor reaches anything.
  platform::AskRunningInstanceToShow();
  for (int turn = 0; turn < 100; ++turn) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown, 2);
}

}  // namespace
