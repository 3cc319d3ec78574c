// Work handed to the window's main thread runs there, and only there, even
// while no event loop turns (the setup step, the window being built).

#include "framework/gtk/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lumavane::framework {
namespace {

void run_waiting_tasks() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(MainThread, TaskFromAnotherThreadWaitsForTheMainLoop) {
  mark_main_thread();
  std::atomic<bool> ran_on_poster{false}, ran_on_main{false};
  std::thread poster([&] {
    const auto poster_id = std::this_thread::get_id();
    post_to_main([&, poster_id] {
      if (std::this_thread::get_id() == poster_id) ran_on_poster = true;
      if (on_main_thread()) ran_on_main = true;
    });
  });
  poster.join();
  EXPECT_FALSE(ran_on_poster) << "ran on the thread that handed it over";
  EXPECT_FALSE(ran_on_main) << "ran before the main loop turned";
  run_waiting_tasks();
  EXPECT_TRUE(ran_on_main);
  EXPECT_FALSE(ran_on_poster);
}

TEST(MainThread, TaskFromTheMainThreadRunsAfterItsCaller) {
  mark_main_thread();
  int order = 0, task_at = 0;
  post_to_main([&] { task_at = ++order; });
  const int caller_at = ++order;
  run_waiting_tasks();
  EXPECT_EQ(caller_at, 1);
  EXPECT_EQ(task_at, 2);
}

TEST(MainThreadDeathTest, CallOffTheMainThreadAbortsNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  mark_main_thread();
  EXPECT_DEATH(
      {
        std::thread other([] { assert_main_thread("run_events"); });
        other.join();
      },
      "run_events called off the main thread");
  assert_main_thread("the test itself");  // the main thread passes
}

}  // namespace
}  // namespace lumavane::framework
