// The watcher's tasks against an in-process API server that answers watches
// with chunked streams, and against a source whose client look-up fails.
#include "cluster/resource_watcher/resource_watcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "cluster/all_pods.hpp"
#include "kube/protobuf/core.pb.h"
#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/wire_builder.hpp"
#include "kube/transport/testing/test_server.hpp"
#include "logging/logger.hpp"

namespace lumavane::cluster {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;
using kube::testing::TestServer;

std::string log_path() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("resource-watcher-test-" + std::to_string(::getpid()) + ".log"))
          .string();
  return path;
}

std::string whole_log() {
  std::ifstream in(log_path());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where the current test's lines begin; the file serves the whole binary.
std::size_t log_start = 0;

std::string read_log() { return whole_log().substr(std::min(log_start, whole_log().size())); }

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

template <class Check>
bool eventually(Check ready, std::chrono::milliseconds limit = 30s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return ready();
}

// A source with one client for every context (or none) that counts what it
// is asked.
class FakeSource final : public WatchSource {
 public:
  explicit FakeSource(std::shared_ptr<kube::Client> client) : client_(std::move(client)) {}

  Result<std::shared_ptr<kube::Client>> stream_client(const std::string& context) override {
    std::lock_guard lock(mu_);
    ++lookups_[context];
    if (!client_) return Error("context \"" + context + "\" not found");
    return client_;
  }
  void invalidate_overview(const std::string& context) override {
    std::lock_guard lock(mu_);
    invalidated_.push_back(context);
  }
  watcher::PodVersions& pod_versions() override { return versions_; }
  watcher::PodVersions versions_;
  // The read of every pod shared with the page's list, when set.
  boost::asio::awaitable<std::optional<Result<PodsReadPtr>>> async_all_pods(std::string, CallContext) override {
    co_return shared_;
  }
  std::optional<Result<PodsReadPtr>> shared_;

  int lookups(const std::string& context) const {
    std::lock_guard lock(mu_);
    auto it = lookups_.find(context);
    return it == lookups_.end() ? 0 : it->second;
  }
  std::vector<std::string> invalidated() const {
    std::lock_guard lock(mu_);
    return invalidated_;
  }

 private:
  std::shared_ptr<kube::Client> client_;
  mutable std::mutex mu_;
  std::map<std::string, int> lookups_;
  std::vector<std::string> invalidated_;
};

// What the three callbacks received.
struct Received {
  std::mutex mu;
  std::vector<PodChangeEvent> pods;
  std::vector<summary::PodEventItem> warnings;
  std::vector<std::string> overviews;

  std::size_t pod_count() {
    std::lock_guard lock(mu);
    return pods.size();
  }
  std::size_t overview_count() {
    std::lock_guard lock(mu);
    return overviews.size();
  }
  std::size_t warning_count() {
    std::lock_guard lock(mu);
    return warnings.size();
  }
};

class ResourceWatcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { logging::redirect_for_testing(log_path()); }

  ResourceWatcherTest() : work_(io_.get_executor()) {
    log_start = whole_log().size();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~ResourceWatcherTest() override {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  std::shared_ptr<kube::Client> client_for(const std::string& port) {
    kube::TransportConfig c;
    c.scheme = "http";
    c.host = "127.0.0.1";
    c.port = port;
    return *kube::Client::create(io_.get_executor(), c);
  }

  std::shared_ptr<ResourceWatcher> make_watcher(std::shared_ptr<WatchSource> source) {
    return std::make_shared<ResourceWatcher>(WatchTaskDeps{io_.get_executor(), std::move(source),
                                                           [this](const PodChangeEvent& e) {
                                                             std::lock_guard lock(received_.mu);
                                                             received_.pods.push_back(e);
                                                           },
                                                           [this](const summary::PodEventItem& e) {
                                                             std::lock_guard lock(received_.mu);
                                                             received_.warnings.push_back(e);
                                                           },
                                                           [this](const std::string& name) {
                                                             std::lock_guard lock(received_.mu);
                                                             received_.overviews.push_back(name);
                                                           }});
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
  Received received_;
};

std::string line(const std::string& type, const bj::value& object) {
  return bj::serialize(bj::object{{"type", type}, {"object", object}}) + "\n";
}

bj::value pod(const std::string& name) {
  return {{"kind", "Pod"},
          {"apiVersion", "v1"},
          {"metadata", {{"name", name}, {"namespace", "shop"}}},
          {"status", {{"phase", "Running"}}}};
}

bj::value versioned(bj::value object, const std::string& version) {
  auto& meta = object.as_object()["metadata"];
  if (!meta.is_object()) meta.emplace_object();
  meta.as_object()["resourceVersion"] = version;
  return object;
}

bj::value event(const std::string& type, const std::string& reason) {
  return {{"kind", "Event"},
          {"apiVersion", "v1"},
          {"metadata", {{"name", reason}, {"namespace", "shop"}}},
          {"type", type},
          {"reason", reason},
          {"count", 1},
          {"involvedObject", {{"kind", "Pod"}, {"name", "web-1"}, {"namespace", "shop"}}}};
}

TestResponse stream_of(std::vector<std::string> lines) {
  TestResponse r;
  r.headers = {{"Content-Type", "application/json"}};
  r.chunks = std::move(lines);
  return r;
}

// A pod made at `created` (none: unset).
std::string pod_message(const std::string& name, const std::string& version,
                        std::optional<std::chrono::system_clock::time_point> created = std::nullopt) {
  kube::pb::Pod pod;
  if (created) {
    pod.mutable_metadata()->mutable_creationtimestamp()->set_seconds(
        std::chrono::duration_cast<std::chrono::seconds>(created->time_since_epoch()).count());
  }
  pod.mutable_metadata()->set_name(name);
  pod.mutable_metadata()->set_namespace_("shop");
  pod.mutable_metadata()->set_resourceversion(version);
  pod.mutable_status()->set_phase("Running");
  return pod.SerializeAsString();
}

TestResponse protobuf_answer(std::string content_type, std::string body) {
  TestResponse r;
  r.headers = {{"Content-Type", std::move(content_type)}};
  r.chunks = {std::move(body)};
  return r;
}

bool watching(const RecordedRequest& req) { return req.target.find("watch=true") != std::string::npos; }
bool pod_watch(const RecordedRequest& req) { return req.target.rfind("/api/v1/pods?", 0) == 0 && watching(req); }
bool pod_list(const RecordedRequest& req) { return req.target.rfind("/api/v1/pods?", 0) == 0 && !watching(req); }

// A pod list of `items` (pod messages, each a field 2) read at `version`.
TestResponse pod_list_answer(const std::string& version, const std::string& items = "") {
  namespace build = kube::pb::build;
  return protobuf_answer(std::string(kube::pb::kProtobufMediaType), build::list("PodList", items, "", version));
}

TEST_F(ResourceWatcherTest, SwitchToEmptyNameStartsNothing) {
  auto source = std::make_shared<FakeSource>(nullptr);
  auto watcher = make_watcher(source);
  watcher->SwitchContext(CallContext::background(), "");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(source->lookups(""), 0);
  EXPECT_TRUE(source->invalidated().empty());
  EXPECT_EQ(watcher->active_context(), "");
}

TEST_F(ResourceWatcherTest, SwitchingTwiceToOneContextRestartsBothWatches) {
  auto source = std::make_shared<FakeSource>(nullptr);  // every look-up fails: the tasks retry quietly
  auto watcher = make_watcher(source);
  watcher->SwitchContext(CallContext::background(), "a");
  ASSERT_TRUE(eventually([&] { return source->lookups("a") == 2; }));
  watcher->SwitchContext(CallContext::background(), "a");
  // Two new tasks ask at once; the old ones sleep out their 1 s first.
  EXPECT_TRUE(eventually([&] { return source->lookups("a") >= 4; }, 500ms));
  EXPECT_EQ(source->invalidated(), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(watcher->active_context(), "a");
  watcher->SwitchContext(CallContext::background(), "");
  EXPECT_EQ(watcher->active_context(), "");
  EXPECT_EQ(source->invalidated().size(), 2u);
}

TEST_F(ResourceWatcherTest, PodStreamsReconnectAtOnceAndABurstGivesOneOverview) {
  std::atomic<int> pod_watches{0}, event_watches{0};
  TestServer server({false, "", "", ""}, [&](const RecordedRequest& req) {
    if (pod_list(req)) return pod_list_answer("7");
    if (pod_watch(req)) {
      switch (++pod_watches) {
        // The whole burst in one answer: how soon the next stream opens
        // does not split it.
        case 1:  // a burst, then the server's end of the watch
          return stream_of({line("ADDED", pod("web-1")), line("MODIFIED", pod("web-1")),
                            line("ADDED", event("Normal", "not-a-pod")), line("DELETED", pod("web-1")),
                            line("ADDED", pod("web-2"))});
        case 2:
          return stream_of({line("ERROR", {{"kind", "Status"}, {"code", 410}, {"reason", "Expired"}}),
                            line("ADDED", pod("after-the-error"))});
        default: {  // an open stream that stays quiet
          auto r = stream_of({});
          r.delay = 3s;
          return r;
        }
      }
    }
    if (req.target.rfind("/api/v1/events?", 0) == 0) {
      if (++event_watches == 1) {
        return stream_of({line("ADDED", event("Normal", "Scheduled")), line("ADDED", event("Warning", "BackOff")),
                          line("ERROR", {{"kind", "Status"}, {"code", 500}}),
                          line("MODIFIED", event("Warning", "Unhealthy"))});
      }
      TestResponse r = stream_of({});
      r.delay = 3s;
      return r;
    }
    TestResponse r;
    r.status = 404;
    return r;
  });
  auto source = std::make_shared<FakeSource>(client_for(server.port()));
  auto watcher = make_watcher(source);
  watcher->SwitchContext(CallContext::background(), "ctx-a");

  ASSERT_TRUE(eventually([&] { return received_.pod_count() == 4; })) << read_log();
  ASSERT_TRUE(eventually([&] { return received_.overview_count() == 1; })) << read_log();
  ASSERT_TRUE(eventually([&] { return received_.warning_count() == 2; })) << read_log();
  // After the error the third stream opens: its answer is held back.
  ASSERT_TRUE(eventually([&] { return pod_watches.load() == 3; })) << read_log();
  std::this_thread::sleep_for(600ms);  // no second overview for the same burst
  {
    std::lock_guard lock(received_.mu);
    std::vector<std::string> seen;
    for (const auto& p : received_.pods) {
      EXPECT_EQ(p.context, "ctx-a");
      seen.push_back(p.type + " " + p.pod.name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ADDED web-1", "MODIFIED web-1", "DELETED web-1", "ADDED web-2"}));
    EXPECT_EQ(received_.overviews, (std::vector<std::string>{"ctx-a"}));
    ASSERT_EQ(received_.warnings.size(), 2u);
    EXPECT_EQ(received_.warnings[0].reason, "BackOff");
    EXPECT_EQ(received_.warnings[0].context, "ctx-a");
    EXPECT_EQ(received_.warnings[1].reason, "Unhealthy");
  }
  // At switch time, then once after the burst.
  EXPECT_EQ(source->invalidated(), (std::vector<std::string>{"ctx-a", "ctx-a"}));
  EXPECT_EQ(pod_watches.load(), 3);
  std::vector<std::string> pod_targets;
  for (const auto& r : server.requests()) {
    if (r.target.rfind("/api/v1/pods?", 0) == 0) {
      pod_targets.push_back(r.target);
      continue;
    }
    // Events without a resource version: every existing one comes again.
    EXPECT_EQ(r.target.find("resourceVersion="), std::string::npos) << r.target;
    EXPECT_NE(r.target.find("watch=true"), std::string::npos) << r.target;
  }
  // The pods are listed once; the first stream starts where that list ended,
  // and the later ones, after events without versions and an error, report
  // every pod again ended by a marker.
  ASSERT_EQ(pod_targets.size(), 4u);
  EXPECT_EQ(pod_targets[0].find("watch=true"), std::string::npos) << pod_targets[0];
  EXPECT_NE(pod_targets[1].find("resourceVersion=7&"), std::string::npos) << pod_targets[1];
  for (std::size_t i = 2; i < pod_targets.size(); ++i) {
    EXPECT_EQ(pod_targets[i].find("resourceVersion="), std::string::npos) << pod_targets[i];
    EXPECT_NE(pod_targets[i].find("sendInitialEvents=true"), std::string::npos) << pod_targets[i];
  }

  const auto log = read_log();
  EXPECT_EQ(count(log, "Starting live Pod watch stream for context 'ctx-a'..."), 1u) << log;
  EXPECT_EQ(count(log, "Starting live Warning Events watch stream for context 'ctx-a'..."), 1u) << log;
  // The third stream is still waiting for its answer.
  EXPECT_EQ(count(log, "Pod watch stream established for context 'ctx-a'"), 2u) << log;
  EXPECT_EQ(count(log, "Pod watch channel closed by server, reconnecting..."), 1u) << log;
  EXPECT_EQ(count(log, "Pod watch error event received, restarting stream"), 1u) << log;
  EXPECT_EQ(count(log, "Failed to open"), 0u) << log;

  // The third stream is still opening: the stop fails that open, and the
  // task ends after sleeping out the delay.
  watcher->Stop();
  EXPECT_TRUE(eventually([&] { return count(read_log(), "Pod watch stream stopped for context 'ctx-a'") == 1; }, 3s))
      << read_log();
}

// The first stream starts where the watch's own list ended, whatever the
// page listed, each next one where the last reached (its last change or
// bookmark); a version the server no longer serves gives the report of
// every pod again, at once.
TEST_F(ResourceWatcherTest, PodStreamsStartWhereTheirListOrTheLastStreamEnded) {
  std::atomic<int> pod_watches{0};
  TestServer server({false, "", "", ""}, [&](const RecordedRequest& req) {
    if (pod_list(req)) return pod_list_answer("100", kube::pb::build::field(2, pod_message("web-1", "100")));
    if (pod_watch(req)) {
      switch (++pod_watches) {
        case 1:
          return stream_of({line("MODIFIED", versioned(pod("web-1"), "105")),
                            line("BOOKMARK", versioned({{"kind", "Pod"}, {"apiVersion", "v1"}}, "110"))});
        case 2: {
          TestResponse gone;
          gone.status = 410;
          gone.headers = {{"Content-Type", "application/json"}};
          gone.body = R"({"kind":"Status","status":"Failure","reason":"Expired","code":410})";
          return gone;
        }
        default: {
          auto r = stream_of({line("ADDED", versioned(pod("web-1"), "105"))});
          r.delay = 3s;
          return r;
        }
      }
    }
    auto r = stream_of({});
    r.delay = 3s;
    return r;
  });
  auto source = std::make_shared<FakeSource>(client_for(server.port()));
  // The page's list, at another version than the watch's own.
  source->versions_.listed("ctx-a", {{"shop/web-1", "90"}}, "90");
  auto watcher = make_watcher(source);
  watcher->SwitchContext(CallContext::background(), "ctx-a");

  ASSERT_TRUE(eventually([&] { return pod_watches.load() == 3; })) << read_log();
  ASSERT_TRUE(eventually([&] { return received_.pod_count() == 2; })) << read_log();
  std::vector<std::string> pod_targets;
  for (const auto& r : server.requests()) {
    if (pod_watch(r)) pod_targets.push_back(r.target);
  }
  ASSERT_EQ(pod_targets.size(), 3u);
  const auto has = [](const std::string& target, const std::string& part) {
    return target.find(part) != std::string::npos;
  };
  EXPECT_TRUE(has(pod_targets[0], "resourceVersion=100&")) << pod_targets[0];
  EXPECT_TRUE(has(pod_targets[0], "allowWatchBookmarks=true")) << pod_targets[0];
  EXPECT_FALSE(has(pod_targets[0], "sendInitialEvents")) << pod_targets[0];
  EXPECT_TRUE(has(pod_targets[1], "resourceVersion=110&")) << pod_targets[1];
  EXPECT_FALSE(has(pod_targets[2], "resourceVersion=")) << pod_targets[2];
  EXPECT_TRUE(has(pod_targets[2], "sendInitialEvents=true")) << pod_targets[2];
  {
    std::lock_guard lock(received_.mu);
    // The page held web-1 at 90: the list's version goes first.
    EXPECT_EQ(received_.pods[0].type, "ADDED");
    EXPECT_EQ(received_.pods[0].resourceVersion, "100");
    EXPECT_EQ(received_.pods[1].type, "MODIFIED");
    EXPECT_EQ(received_.pods[1].resourceVersion, "105");
  }
  // The expired version was no failure to wait out.
  EXPECT_EQ(count(read_log(), "Failed to open"), 0u) << read_log();
  watcher->Stop();
}

// A server without the WatchList feature refuses the marked report of
// every pod; the watch asks again without the marker, and the page is told
// the same as by a server that has it.
TEST_F(ResourceWatcherTest, AWatchRefusedItsInitialEventsMarkerIsOpenedAgainPlain) {
  // The refusal as a v1.30 API server words it.
  const std::string refusal =
      R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"ListOptions.meta.k8s.io \"\" )"
      R"(is invalid: sendInitialEvents: Forbidden: sendInitialEvents is forbidden for watch unless the WatchList )"
      R"(feature gate is enabled","reason":"Invalid","details":{"group":"meta.k8s.io","kind":"ListOptions","causes":)"
      R"([{"reason":"FieldValueForbidden","message":"Forbidden: sendInitialEvents is forbidden for watch unless the )"
      R"(WatchList feature gate is enabled","field":"sendInitialEvents"}]},"code":422})";
  bj::value end_marker = versioned({{"kind", "Pod"}, {"apiVersion", "v1"}}, "7");
  end_marker.as_object()["metadata"].as_object()["annotations"] = {{"k8s.io/initial-events-end", "true"}};
  const struct {
    const char* name;
    bool has_watch_list;
    std::vector<bool> marked;  // whether each of the first pod watches asked for the marker
  } cases[] = {
      {"served", true, {true}},
      {"refused", false, {true, false}},
  };
  std::vector<std::vector<std::string>> told;
  for (const auto& c : cases) {
    log_start = whole_log().size();
    std::atomic<int> pod_watches{0};
    TestServer server({false, "", "", ""}, [&](const RecordedRequest& req) {
      if (pod_list(req)) return pod_list_answer("4");
      if (pod_watch(req)) {
        const bool marked = req.target.find("sendInitialEvents=true") != std::string::npos;
        const int n = ++pod_watches;
        // The list's version is too old already: every pod is reported again.
        if (n == 1) {
          TestResponse gone;
          gone.status = 410;
          gone.headers = {{"Content-Type", "application/json"}};
          gone.body = R"({"kind":"Status","status":"Failure","reason":"Expired","code":410})";
          return gone;
        }
        if (marked && !c.has_watch_list) {
          TestResponse r;
          r.status = 422;
          r.headers = {{"Content-Type", "application/json"}};
          r.body = refusal;
          return r;
        }
        if (n <= 3 && req.target.find("resourceVersion=") == std::string::npos) {
          std::vector<std::string> lines = {line("ADDED", versioned(pod("web-1"), "5")),
                                            line("ADDED", versioned(pod("web-2"), "6"))};
          if (marked) lines.push_back(line("BOOKMARK", end_marker));
          return stream_of(std::move(lines));
        }
      }
      auto r = stream_of({});
      r.delay = 3s;
      return r;
    });
    auto source = std::make_shared<FakeSource>(client_for(server.port()));
    auto watcher = make_watcher(source);
    watcher->SwitchContext(CallContext::background(), "ctx-a");
    EXPECT_TRUE(eventually([&] { return received_.pod_count() == 2; })) << c.name << ": " << read_log();
    EXPECT_TRUE(eventually([&] { return pod_watches.load() > static_cast<int>(c.marked.size()) + 1; })) << c.name;
    // The refusal was no failure to wait out (the watcher of the case
    // before may still log its own stop).
    EXPECT_EQ(count(read_log(), "Failed to open Pod watch stream: GET http://127.0.0.1:" + server.port() + "/"), 0u)
        << c.name << ": " << read_log();
    watcher->Stop();
    std::vector<bool> marked;
    bool first = true;
    for (const auto& r : server.requests()) {
      if (!pod_watch(r) || marked.size() == c.marked.size()) continue;
      // The first starts where the list ended.
      if (std::exchange(first, false)) continue;
      marked.push_back(r.target.find("sendInitialEvents=true") != std::string::npos);
    }
    EXPECT_EQ(marked, c.marked) << c.name;
    std::lock_guard lock(received_.mu);
    told.emplace_back();
    for (const auto& p : received_.pods) told.back().push_back(p.type + " " + p.pod.name + " " + p.resourceVersion);
    received_.pods.clear();
  }
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], (std::vector<std::string>{"ADDED web-1 5", "ADDED web-2 6"}));
  EXPECT_EQ(told[1], told[0]);
}

// No real server sends an event the decoder cannot read: the stream after it
// cannot be trusted to bring that change again, so the watch lists every pod
// (the list reads such a pod again as JSON) and starts again from there.
TEST_F(ResourceWatcherTest, APodEventThatCannotBeReadRestartsTheWatchFromAFreshList) {
  namespace build = kube::pb::build;
  // Spec's nodeName (field 10) as a varint.
  const std::string unreadable =
      build::field(1, build::field(1, "web-2") + build::field(3, "shop")) + build::field(2, build::varint_field(10, 7));
  const std::string watch_type = std::string(kube::pb::kProtobufMediaType) + ";stream=watch";
  std::atomic<int> pod_watches{0}, pod_lists{0};
  TestServer server({false, "", "", ""}, [&](const RecordedRequest& req) {
    if (pod_list(req)) {
      if (++pod_lists == 1) {
        return pod_list_answer(
            "100", build::field(2, pod_message("web-1", "100")) + build::field(2, pod_message("web-2", "100")));
      }
      return pod_list_answer("120", build::field(2, pod_message("web-1", "105")) +
                                        build::field(2, pod_message("web-2", "110")) +
                                        build::field(2, pod_message("web-3", "115")));
    }
    if (pod_watch(req) && ++pod_watches == 1) {
      return protobuf_answer(watch_type, build::frame("MODIFIED", "Pod", pod_message("web-1", "105")) +
                                             build::frame("MODIFIED", "Pod", unreadable));
    }
    auto r = stream_of({});
    r.delay = 3s;
    return r;
  });
  auto source = std::make_shared<FakeSource>(client_for(server.port()));
  auto watcher = make_watcher(source);
  watcher->SwitchContext(CallContext::background(), "ctx-a");

  ASSERT_TRUE(eventually([&] { return pod_watches.load() == 2; })) << read_log();
  ASSERT_TRUE(eventually([&] { return received_.pod_count() == 3; })) << read_log();
  {
    std::lock_guard lock(received_.mu);
    std::vector<std::string> seen;
    for (const auto& p : received_.pods) seen.push_back(p.type + " " + p.pod.name + " " + p.resourceVersion);
    // web-1 at 105 is held already when the list brings it.
    EXPECT_EQ(seen, (std::vector<std::string>{"MODIFIED web-1 105", "ADDED web-2 110", "ADDED web-3 115"}));
  }
  EXPECT_EQ(pod_lists.load(), 2);
  std::vector<std::string> pod_targets;
  for (const auto& r : server.requests()) {
    if (r.target.rfind("/api/v1/pods?", 0) == 0) pod_targets.push_back(r.target);
  }
  ASSERT_EQ(pod_targets.size(), 4u);
  EXPECT_EQ(pod_targets[0], "/api/v1/pods?limit=25000");
  EXPECT_NE(pod_targets[1].find("resourceVersion=100&"), std::string::npos) << pod_targets[1];
  EXPECT_EQ(pod_targets[2], "/api/v1/pods?limit=25000");
  EXPECT_NE(pod_targets[3].find("resourceVersion=120&"), std::string::npos) << pod_targets[3];
  EXPECT_NE(pod_targets[3].find("watch=true"), std::string::npos) << pod_targets[3];
  EXPECT_EQ(count(read_log(),
                  "Pod watch event cannot be read, listing the pods again: invalid protobuf object: field "
                  "lumavane.kube.pb.PodSpec.nodeName (10) has wire type varint"),
            1u)
      << read_log();
  watcher->Stop();
}

// Without a list of the page's, the watch's own list is what the page holds:
// of its pods only those made since the watch started are told, and every
// change after it follows from the stream.
TEST_F(ResourceWatcherTest, PodsMadeSinceTheStartAreToldWithoutAListOfThePages) {
  namespace build = kube::pb::build;
  const auto long_ago = std::chrono::system_clock::now() - 1h;
  std::atomic<int> pod_watches{0};
  std::chrono::system_clock::time_point made;
  TestServer server({false, "", "", ""}, [&](const RecordedRequest& req) {
    if (pod_list(req)) {
      made = std::chrono::system_clock::now();
      return pod_list_answer(
          "50", build::field(2, pod_message("old", "40", long_ago)) + build::field(2, pod_message("new", "45", made)));
    }
    if (pod_watch(req) && ++pod_watches == 1) {
      auto r = protobuf_answer(std::string(kube::pb::kProtobufMediaType) + ";stream=watch",
                               build::frame("ADDED", "Pod", pod_message("newer", "55", made)));
      r.delay = 100ms;
      return r;
    }
    auto r = stream_of({});
    r.delay = 3s;
    return r;
  });
  auto source = std::make_shared<FakeSource>(client_for(server.port()));
  auto watcher = make_watcher(source);
  watcher->SwitchContext(CallContext::background(), "ctx-a");
  ASSERT_TRUE(eventually([&] { return received_.pod_count() == 2; })) << read_log();
  std::this_thread::sleep_for(300ms);
  {
    std::lock_guard lock(received_.mu);
    std::vector<std::string> seen;
    for (const auto& p : received_.pods) seen.push_back(p.type + " " + p.pod.name + " " + p.resourceVersion);
    EXPECT_EQ(seen, (std::vector<std::string>{"ADDED new 45", "ADDED newer 55"}));
  }
  std::vector<std::string> pod_targets;
  for (const auto& r : server.requests()) {
    if (pod_watch(r)) pod_targets.push_back(r.target);
  }
  ASSERT_FALSE(pod_targets.empty());
  EXPECT_NE(pod_targets[0].find("resourceVersion=50&"), std::string::npos) << pod_targets[0];
  // The page's list, when it comes, is what it holds from then on.
  EXPECT_EQ(source->versions_.lists("ctx-a"), 0u);
  watcher->Stop();
}

TEST_F(ResourceWatcherTest, TheSharedReadIsTheFirstListUnlessThePageHoldsAnother) {
  const auto seconds = [](std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  struct Case {
    const char* name;
    std::optional<std::string> page_list;  // the version of a list the page holds
    bool lists;                            // whether the watch lists the pods itself
  };
  for (const auto& c :
       {Case{"the page holds no list", std::nullopt, false}, Case{"the page holds that very list", "50", false},
        Case{"the page holds another list", "30", true}}) {
    SCOPED_TRACE(c.name);
    received_.pods.clear();
    TestServer server({false, "", "", ""}, [&](const RecordedRequest& req) {
      if (pod_list(req)) return pod_list_answer("60");
      if (req.target.rfind("/api/v1/namespaces/shop/pods/new", 0) == 0) {
        return stream_of({bj::serialize(versioned(pod("new"), "45"))});
      }
      auto r = stream_of({});
      r.delay = 3s;
      return r;
    });
    auto source = std::make_shared<FakeSource>(client_for(server.port()));
    if (c.page_list) source->versions_.listed("ctx-a", {}, *c.page_list);
    auto read = std::make_shared<PodsRead>();
    read->versions = {{"shop/old", "40"}, {"shop/new", "45"}};
    read->created = {seconds(std::chrono::system_clock::now() - 1h), seconds(std::chrono::system_clock::now() + 1h)};
    read->version = "50";
    source->shared_ = Result<PodsReadPtr>(PodsReadPtr(read));
    auto watcher = make_watcher(source);
    watcher->SwitchContext(CallContext::background(), "ctx-a");
    ASSERT_TRUE(eventually([&] {
      for (const auto& r : server.requests()) {
        if (pod_watch(r)) return true;
      }
      return false;
    })) << read_log();
    std::vector<std::string> watch_targets;
    bool listed = false;
    for (const auto& r : server.requests()) {
      if (pod_watch(r)) watch_targets.push_back(r.target);
      listed = listed || pod_list(r);
    }
    EXPECT_EQ(listed, c.lists);
    const std::string from = c.lists ? "resourceVersion=60&" : "resourceVersion=50&";
    EXPECT_NE(watch_targets[0].find(from), std::string::npos) << watch_targets[0];
    if (!c.lists) {
      // The pod made since the watch started is read and told; the older one is the page's list's.
      ASSERT_TRUE(eventually([&] { return received_.pod_count() == 1; })) << read_log();
      std::lock_guard lock(received_.mu);
      EXPECT_EQ(received_.pods[0].type + " " + received_.pods[0].pod.name + " " + received_.pods[0].resourceVersion,
                "ADDED new 45");
    }
    watcher->Stop();
  }
}

TEST_F(ResourceWatcherTest, RefusedWatchesAreRetriedWithGrowingDelays) {
  auto source = std::make_shared<FakeSource>(client_for(kube::testing::closed_port()));
  auto watcher = make_watcher(source);
  watcher->SwitchContext(CallContext::background(), "down");
  // Bounds far past the 1 s retry: a sanitizer build on a loaded machine is slow.
  ASSERT_TRUE(eventually([&] { return count(read_log(), "(retrying in 2s)") == 1; }, 20s)) << read_log();
  const auto log = read_log();
  const auto first = log.find("Failed to list pods for the Pod watch: ");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(first, log.find("(retrying in 1s)"));
  EXPECT_LT(log.find("(retrying in 1s)"), log.find("(retrying in 2s)"));
  EXPECT_EQ(count(log, "(retrying in 1s)"), 1u) << log;
  // The event task fails the same way, silently, on its own clock.
  EXPECT_TRUE(eventually([&] { return source->lookups("down") >= 4; }, 20s)) << source->lookups("down");
  watcher->Stop();
}

}  // namespace
}  // namespace lumavane::cluster
