// Event texts, the per-stream queue and the broadcast, without a network.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/json/parse.hpp>

#include "stream/sse_framing.hpp"
#include "stream/subscriber_queue.hpp"
#include "stream/subscribers.hpp"

namespace lumavane::stream {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(EventName, EveryDotBecomesAColon) {
  struct Case {
    const char* method;
    const char* name;
  } cases[] = {
      {"pods.changed", "pods:changed"},
      {"clusters.contextsChanged", "clusters:contextsChanged"},
      {"a.b.c", "a:b:c"},
      {"handshake", "handshake"},
  };
  for (const auto& c : cases) EXPECT_EQ(event_name(c.method), c.name);
}

std::vector<std::string> texts(const std::deque<Message>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(*m);
  return out;
}

TEST(Broadcast, SendsOneCompactEventToEveryStream) {
  asio::io_context io;
  Subscribers subscribers;
  auto a = std::make_shared<SubscriberQueue>(io.get_executor(), 4);
  auto b = std::make_shared<SubscriberQueue>(io.get_executor(), 4);
  subscribers.add(a);
  subscribers.add(b);
  subscribers.broadcast("clusters.overviewChanged", boost::json::parse(R"({ "context" : "kind-dev" })"));
  const std::vector<std::string> expected{"event: clusters:overviewChanged\ndata: {\"context\":\"kind-dev\"}\n\n"};
  EXPECT_EQ(texts(a->take()), expected);
  EXPECT_EQ(texts(b->take()), expected);

  subscribers.remove(a);
  subscribers.broadcast("pods.changed", boost::json::parse(R"({"type":"ADDED"})"));
  EXPECT_TRUE(a->take().empty());
  EXPECT_EQ(b->take().size(), 1u);
}

TEST(Broadcast, AFullQueueDropsForItsOwnStreamOnly) {
  asio::io_context io;
  Subscribers subscribers;
  auto stalled = std::make_shared<SubscriberQueue>(io.get_executor(), 256);
  auto keeping_up = std::make_shared<SubscriberQueue>(io.get_executor(), 256);
  subscribers.add(stalled);
  subscribers.add(keeping_up);
  std::vector<std::string> kept_up;
  for (int i = 0; i < 300; ++i) {
    subscribers.broadcast("pods.changed", boost::json::value(i));
    for (auto& m : keeping_up->take()) kept_up.push_back(*m);
  }
  auto stalled_got = texts(stalled->take());
  ASSERT_EQ(stalled_got.size(), 256u);
  // The ones that found the queue full are lost; the rest keep their order.
  EXPECT_EQ(stalled_got.front(), "event: pods:changed\ndata: 0\n\n");
  EXPECT_EQ(stalled_got.back(), "event: pods:changed\ndata: 255\n\n");
  ASSERT_EQ(kept_up.size(), 300u);
  EXPECT_EQ(kept_up.back(), "event: pods:changed\ndata: 299\n\n");

  // Once read, the stalled stream has room again.
  subscribers.broadcast("pods.changed", boost::json::value(300));
  EXPECT_EQ(texts(stalled->take()), std::vector<std::string>{"event: pods:changed\ndata: 300\n\n"});
}

TEST(SubscriberQueue, AnOfferFromAnotherThreadWakesTheWaitingConsumer) {
  asio::io_context io;
  auto strand = asio::make_strand(io);
  auto queue = std::make_shared<SubscriberQueue>(strand, 8);
  std::atomic<bool> woke{false};
  std::deque<Message> got;
  asio::co_spawn(
      strand,
      [&]() -> asio::awaitable<void> {
        // Nothing queued: the wait would last until its deadline unless an offer ends it.
        EXPECT_TRUE(queue->take().empty());
        const auto until = std::chrono::steady_clock::now() + 60s;
        co_await queue->async_wait_until(until);
        got = queue->take();
        woke = std::chrono::steady_clock::now() < until;
      },
      asio::detached);
  std::thread runner([&] { io.run(); });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(woke);
  EXPECT_TRUE(queue->offer(std::make_shared<const std::string>("x")));
  runner.join();
  EXPECT_TRUE(woke) << "woken by the deadline, not the offer";
  EXPECT_EQ(texts(got), std::vector<std::string>{"x"});
}

TEST(SubscriberQueue, AnOfferBeforeTheWaitStartsIsNotLost) {
  asio::io_context io;
  auto strand = asio::make_strand(io);
  auto queue = std::make_shared<SubscriberQueue>(strand, 8);
  bool done = false;
  asio::co_spawn(
      strand,
      [&]() -> asio::awaitable<void> {
        EXPECT_TRUE(queue->take().empty());
        // An offer lands between the empty take and the wait.
        EXPECT_TRUE(queue->offer(std::make_shared<const std::string>("y")));
        const auto until = std::chrono::steady_clock::now() + 60s;
        co_await queue->async_wait_until(until);
        done = std::chrono::steady_clock::now() < until;
      },
      asio::detached);
  io.run();
  EXPECT_TRUE(done) << "the wait lasted to its deadline";
  EXPECT_EQ(texts(queue->take()), std::vector<std::string>{"y"});
}

}  // namespace
}  // namespace lumavane::stream
