#include "stream/memory_release.hpp"

#include <atomic>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace lumavane::stream {
namespace {

using namespace std::chrono_literals;

TEST(MemoryRelease, ABurstOfEndsReleasesOnceAfterTheLast) {
  boost::asio::io_context io;
  auto busy = boost::asio::make_work_guard(io);
  std::atomic<int> released{0};
  MemoryRelease release(io.get_executor(), 100ms, [&] { ++released; });
  // Each end comes before the last one's delay is over.
  for (int i = 0; i < 5; ++i) {
    release.soon();
    io.run_for(30ms);
  }
  EXPECT_EQ(released, 0) << "released before the burst was over";
  io.run_for(300ms);
  EXPECT_EQ(released, 1);

  release.soon();
  io.run_for(300ms);
  EXPECT_EQ(released, 2) << "a later end releases again";
}

TEST(MemoryRelease, NothingRunsOnceTheOwnerIsGone) {
  boost::asio::io_context io;
  auto busy = boost::asio::make_work_guard(io);
  std::atomic<int> released{0};
  {
    MemoryRelease release(io.get_executor(), 50ms, [&] { ++released; });
    release.soon();
    io.run_for(10ms);
  }
  io.run_for(200ms);
  EXPECT_EQ(released, 0);
}

}  // namespace
}  // namespace lumavane::stream
