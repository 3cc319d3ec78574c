#pragma once
// One outage of a server that stops answering, seen through the engine: a
// watched list and the context's connection state go connected -> offline
// (the reason names the silence) -> connected with no call, and the rows
// then equal a fresh list, with the change `during` made in the outage
// (which `seen` finds in them). The silence is whatever `silence` does (a
// relay that holds its bytes, a frozen API server); `speak` ends it.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kube/util/rfc3339.hpp"
#include "testing/live_cluster.hpp"
#include "testing/notification_session.hpp"
#include "testing/watched_rows.hpp"

namespace lumavane::live_it {

using namespace std::chrono_literals;

// The status and reason of every "clusters.connectionChanged" of `context`
// from notification `from` on.
inline std::vector<std::string> connection_changes(const engine::testing::NotificationSession& engine,
                                                   const std::string& context, std::size_t from) {
  std::vector<std::string> out;
  const auto all = engine.notifications();
  for (std::size_t i = from; i < all.size(); ++i) {
    const auto& n = all[i];
    using engine::testing::member;
    if (n.method != "clusters.connectionChanged" || !engine::testing::text_is(member(n.params, "context"), context)) {
      continue;
    }
    const auto* status_text = member(n.params, "status").if_string();
    const auto* reason_text = member(n.params, "reason").if_string();
    const std::string status(status_text ? *status_text : "");
    const std::string reason(reason_text ? *reason_text : "");
    out.push_back(reason.empty() ? status : status + ": " + reason);
  }
  return out;
}

struct Outage {
  std::function<void()> silence;
  std::function<void()> during;
  std::function<void()> speak;
  std::function<bool(const Rows&)> seen;
};

inline void silent_outage_and_return(engine::testing::NotificationSession& engine, const std::string& context,
                                     const std::string& ns, const Outage& outage) {
  using engine::testing::member;
  using engine::testing::text_is;
  const auto params = R"({"namespace":")" + ns + "\"}";
  const auto reply = engine.call("watch.subscribe", R"({"kind":"configmaps","namespace":")" + ns + "\"}");
  ASSERT_TRUE(reply.contains("result")) << bj::serialize(reply);
  const std::string id(reply.at("result").at("watchId").as_string());
  const auto watch_in = [&id](const char* state) {
    return
        [&id, state](const bj::value& p) { return text_is(member(p, "watchId"), id) && member(p, "state") == state; };
  };
  const auto context_is = [&context](const char* status) {
    return [&context, status](const bj::value& p) {
      return text_is(member(p, "context"), context) && member(p, "status") == status;
    };
  };
  ASSERT_TRUE(engine.wait_for("watch.state", watch_in("current"), 60s));
  // The watch's own requests are enough for the context to be known reachable.
  ASSERT_TRUE(engine.wait_for("clusters.connectionChanged", context_is("connected"), 60s));
  const auto listed = [&] {
    return listed_rows(engine.call("configmaps.list", params), [](const bj::value&) { return true; });
  };
  ASSERT_TRUE(workloads_it::eventually([&] { return watched_rows(engine.notifications(), id) == listed(); }));

  const auto mark = engine.notification_count();
  const auto silent_from = std::chrono::system_clock::now();
  outage.silence();
  const auto offline = engine.wait_for("clusters.connectionChanged", context_is("offline"), 90s, mark);
  ASSERT_TRUE(offline) << engine.process().log();
  EXPECT_EQ(offline->params.at("reason"), "no answer within 5 s") << bj::serialize(offline->params);
  // Offline since the first request that got no answer: after the silence began.
  const auto since = kube::parse_rfc3339(std::string(offline->params.at("since").as_string()));
  ASSERT_TRUE(since) << bj::serialize(offline->params);
  EXPECT_GE(*since, std::chrono::floor<std::chrono::seconds>(silent_from)) << bj::serialize(offline->params);
  const auto reconnecting = engine.wait_for("watch.state", watch_in("reconnecting"), 60s, mark);
  ASSERT_TRUE(reconnecting) << engine.process().log();
  EXPECT_EQ(reconnecting->params.at("reason"), "no answer within 5 s") << bj::serialize(reconnecting->params);

  // A change the watch cannot hear of while the server is silent to it.
  outage.during();
  const auto back = engine.notification_count();
  outage.speak();
  ASSERT_TRUE(engine.wait_for("clusters.connectionChanged", context_is("connected"), 60s, back))
      << engine.process().log();
  ASSERT_TRUE(engine.wait_for("watch.state", watch_in("current"), 60s, back)) << engine.process().log();
  EXPECT_TRUE(workloads_it::eventually([&] {
    const auto rows = watched_rows(engine.notifications(), id);
    return outage.seen(rows) && rows == listed();
  })) << engine.process().log();
  // One change each way.
  EXPECT_EQ(connection_changes(engine, context, mark),
            (std::vector<std::string>{"offline: no answer within 5 s", "connected"}));
}

}  // namespace lumavane::live_it
