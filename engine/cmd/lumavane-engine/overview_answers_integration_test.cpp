// "clusters.overview", "clusters.fleetOverview" and "pods.events" through the
// engine binary against the local test cluster, each answer held against
// what kubectl says for the same identity: what a namespace-scoped user may
// read, an overview given again while the server cannot be reached, warning
// events past one page of a hundred, and a repeating event of events.k8s.io.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "kube/util/rfc3339.hpp"
#include "support/cluster_env.hpp"
#include "support/severable_relay.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {
namespace {

using Clock = std::chrono::system_clock;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

std::string params(const std::string& context, const std::string& ns) {
  return bj::serialize(bj::object{{"contextName", context}, {"namespace", ns}});
}

// The server's words of a refusal kubectl printed, without kubectl's prefix.
std::string refusal_words(const Run& r) {
  const std::string prefix = "Error from server (Forbidden): ";
  const auto at = r.out.find(prefix);
  if (at == std::string::npos) return "(kubectl was not refused: " + r.out + ")";
  auto words = r.out.substr(at + prefix.size());
  words = words.substr(0, words.find('\n'));
  return words;
}

// The time `text` names, to the second; the epoch when it names none.
Clock::time_point second_of(const std::string& text) {
  auto t = kube::parse_rfc3339(text);
  return t ? std::chrono::floor<std::chrono::seconds>(*t) : Clock::time_point{};
}

// The parts of an overview, in the order the engine names them unread, and
// the resource kubectl lists for each.
struct Part {
  const char* name;
  const char* resource;
  bool cluster_scoped;
};
const Part kParts[] = {
    {"nodes", "nodes", true},
    {"pods", "pods", false},
    {"events", "events", false},
    {"deployments", "deployments.apps", false},
    {"replicaSets", "replicasets.apps", false},
    {"statefulSets", "statefulsets.apps", false},
    {"daemonSets", "daemonsets.apps", false},
    {"jobs", "jobs.batch", false},
    {"cronJobs", "cronjobs.batch", false},
};

std::string where(const Part& part, const std::string& ns) {
  if (part.cluster_scoped) return "";
  return ns.empty() ? " -A" : " -n " + shell_quote(ns);
}

// The parts kubectl says `as` may not list in `ns` (every namespace when
// empty), each with the server's refusal.
std::vector<std::pair<std::string, std::string>> refused_parts(const Kubectl& as, const std::string& ns) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& part : kParts) {
    if (as(std::string("auth can-i list ") + part.resource + where(part, ns)).status == 0) continue;
    out.emplace_back(part.name, refusal_words(as(std::string("get ") + part.resource + where(part, ns))));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> unread_of(const bj::value& overview) {
  std::vector<std::pair<std::string, std::string>> out;
  if (const auto* parts = overview.as_object().if_contains("unread")) {
    for (const auto& part : parts->as_array()) {
      EXPECT_EQ(part.at("code"), "K8S_FORBIDDEN") << bj::serialize(part);
      out.emplace_back(text(part.at("name")), text(part.at("message")));
    }
  }
  return out;
}

std::int64_t items(const Kubectl& as, const std::string& ns, const std::string& what) {
  auto list = as.get(ns, what);
  return list.is_null() ? -1 : static_cast<std::int64_t>(list.at("items").as_array().size());
}

// `got` is a figure the server held between the reads `before` and `after`
// around it: other tests may change the namespace meanwhile.
void expect_between(std::int64_t got, std::int64_t before, std::int64_t after, const char* what) {
  EXPECT_GE(got, std::min(before, after)) << what;
  EXPECT_LE(got, std::max(before, after)) << what;
}

const bj::object* row_of(const bj::value& fleet, const std::string& context) {
  for (const auto& row : fleet.at("clusters").as_array()) {
    if (row.at("contextName") == context.c_str()) return &row.as_object();
  }
  return nullptr;
}

class OverviewAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    admin_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  const Kubectl& admin() const { return *admin_; }
  void apply(const std::string& ns, const std::string& manifest) {
    auto r = admin().apply(ns, manifest);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::unique_ptr<Kubectl> admin_;
};

// A user who may read one namespace gets its pods, workloads and warning
// events, with what it may not list named unread in the server's words; in
// the fleet its cluster is online.
TEST_F(OverviewAnswers, ANamespaceScopedUserGetsWhatItMayRead) {
  const auto ns = env().restricted_namespace();
  const Kubectl as(env().kubeconfig_restricted());
  const auto context =
      run("kubectl --kubeconfig " + shell_quote(env().kubeconfig_restricted()) + " config current-context");
  const std::string name = context.out.substr(0, context.out.find('\n'));
  const auto want = refused_parts(as, ns);
  const auto want_fleet = refused_parts(as, "");
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(want.front().first, "nodes");

  const auto pods_before = items(as, ns, "pods");
  const auto warnings_before = items(as, ns, "events --field-selector type=Warning");
  const auto deployments_before = items(as, ns, "deployments");
  bj::value overview, fleet;
  {
    EngineSession engine(env().kubeconfig_restricted());
    overview = engine.result("clusters.overview", params(name, ns));
    fleet = engine.result("clusters.fleetOverview", "");
  }
  ASSERT_TRUE(overview.is_object());
  EXPECT_EQ(unread_of(overview), want) << bj::serialize(overview);
  EXPECT_FALSE(overview.as_object().contains("stale"));
  EXPECT_EQ(overview.at("totalNodes"), 0);
  expect_between(overview.at("totalPods").as_int64(), pods_before, items(as, ns, "pods"), "pods");
  expect_between(overview.at("warningEventCount").as_int64(), warnings_before,
                 items(as, ns, "events --field-selector type=Warning"), "warning events");
  expect_between(overview.at("workloads").at("deployments").at("total").as_int64(), deployments_before,
                 items(as, ns, "deployments"), "deployments");

  ASSERT_TRUE(fleet.is_object());
  const auto* row = row_of(fleet, name);
  ASSERT_TRUE(row) << bj::serialize(fleet);
  EXPECT_NE(row->at("status"), "offline") << bj::serialize(*row);
  EXPECT_FALSE(row->contains("error")) << bj::serialize(*row);
  std::vector<std::string> unread;
  if (const auto* parts = row->if_contains("unread")) {
    for (const auto& part : parts->as_array()) unread.push_back(text(part));
  }
  std::vector<std::string> refused;
  for (const auto& [part, words] : want_fleet) refused.push_back(part);
  EXPECT_EQ(unread, refused) << bj::serialize(*row);
}

// Cut off from the API server, the engine gives the last overview again,
// saying when it was read and why it is not new, and the fleet calls the
// cluster offline with that reason.
TEST_F(OverviewAnswers, AnOverviewOfAClusterThatCannotBeReadSaysItIsOld) {
  const auto [host, port] = api_server_address();
  test_cluster::SeverableRelay front(host, port);
  const auto scratch = std::filesystem::temp_directory_path() / ("ov-it-stale-" + std::to_string(::getpid()));
  const auto kubeconfig = kubeconfig_watching_nothing(env().kubeconfig_admin(), scratch);
  ASSERT_TRUE(reach_cluster_through(kubeconfig, front.port()));
  EngineSession engine(kubeconfig);
  const auto every_namespace = params(kAdminContext, "all");

  // The fleet reads the same whole-cluster overview; the overview after it
  // is the one cached last, whether the fleet's was still fresh or not.
  const auto before = std::chrono::floor<std::chrono::seconds>(Clock::now());
  auto fleet = engine.result("clusters.fleetOverview", "");
  auto fresh = engine.result("clusters.overview", every_namespace);
  const auto after = Clock::now();
  ASSERT_TRUE(row_of(fleet, kAdminContext)) << bj::serialize(fleet);
  EXPECT_NE(row_of(fleet, kAdminContext)->at("status"), "offline") << bj::serialize(fleet);
  ASSERT_TRUE(fresh.is_object());
  EXPECT_FALSE(fresh.as_object().contains("stale"));

  front.cut();
  // While fresh the cached overview is given as it is; after that, marked.
  bj::object old;
  ASSERT_TRUE(eventually([&] {
    auto reply = engine.call("clusters.overview", every_namespace);
    if (!reply.contains("result")) return false;
    old = reply.at("result").as_object();
    return old.contains("stale");
  })) << bj::serialize(old);
  EXPECT_EQ(old.at("stale"), true);
  const auto cached_at = second_of(text(old.at("cachedAt")));
  EXPECT_GE(cached_at, before) << old.at("cachedAt");
  EXPECT_LE(cached_at, after) << old.at("cachedAt");
  const auto reason = text(old.at("staleReason"));
  EXPECT_EQ(reason.rfind("failed to list nodes: ", 0), 0u) << reason;
  // Every figure is the old one.
  for (const char* mark : {"stale", "cachedAt", "staleReason"}) old.erase(mark);
  EXPECT_EQ(bj::value(old), fresh);

  fleet = engine.result("clusters.fleetOverview", "");
  const auto* row = row_of(fleet, kAdminContext);
  ASSERT_TRUE(row) << bj::serialize(fleet);
  EXPECT_EQ(row->at("status"), "offline") << bj::serialize(*row);
  EXPECT_EQ(text(row->at("error")).rfind("failed to list nodes: ", 0), 0u) << bj::serialize(*row);

  // A namespace never read before has no old overview to give.
  auto never = engine.error("clusters.overview", params(kAdminContext, "kube-system"));
  EXPECT_EQ(never.at("code"), "K8S_CONNECTION_FAILED") << bj::serialize(never);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

// Warning events past the first hundred are all counted, and the ten newest
// are the newest of all of them, as kubectl lists them.
TEST_F(OverviewAnswers, EveryWarningEventIsCountedAndTheNewestAreOfAllOfThem) {
  TestNamespace ns(admin(), "ov-it-warnings");
  constexpr int kWarnings = 120;
  std::string events;
  // Minutes 0..119, none twice, out of name order; five Normal events beside.
  for (int i = 0; i < kWarnings + 5; ++i) {
    const int minute = (i * 37) % kWarnings;
    std::ostringstream at;
    at << "2026-01-01T" << 10 + minute / 60 << ":" << (minute % 60 < 10 ? "0" : "") << minute % 60 << ":00Z";
    if (i) events += ",";
    events += R"({"apiVersion":"v1","kind":"Event","metadata":{"name":"e-)" + std::to_string(i) + R"("},"type":")" +
              (i < kWarnings ? "Warning" : "Normal") + R"(","reason":"R)" + std::to_string(i) +
              R"(","message":"m","count":1,"source":{"component":"test"},"firstTimestamp":")" + at.str() +
              R"(","lastTimestamp":")" + at.str() + R"(","involvedObject":{"kind":"Pod","name":"p","namespace":")" +
              ns.name() + R"("}})";
  }
  apply(ns.name(), R"({"apiVersion":"v1","kind":"List","items":[)" + events + "]}");
  auto listed = admin().get(ns.name(), "events --field-selector type=Warning");
  ASSERT_TRUE(listed.is_object());
  std::vector<std::pair<std::string, std::string>> by_time;  // (lastTimestamp, reason)
  for (const auto& e : listed.at("items").as_array()) {
    by_time.emplace_back(text(e.at("lastTimestamp")), text(e.at("reason")));
  }
  ASSERT_EQ(by_time.size(), static_cast<std::size_t>(kWarnings));
  std::sort(by_time.rbegin(), by_time.rend());

  EngineSession engine(env().kubeconfig_admin());
  auto overview = engine.result("clusters.overview", params(kAdminContext, ns.name()));
  ASSERT_TRUE(overview.is_object());
  EXPECT_EQ(overview.at("warningEventCount"), kWarnings);
  std::vector<std::string> newest, want;
  for (const auto& e : overview.at("warningEvents").as_array()) newest.push_back(text(e.at("reason")));
  for (std::size_t i = 0; i < 10; ++i) want.push_back(by_time[i].second);
  EXPECT_EQ(newest, want);
}

// A repeating event of events.k8s.io/v1 counts in its series: the count and
// the last time are the series', as kubectl shows them.
TEST_F(OverviewAnswers, ARepeatingEventCountsItsSeries) {
  TestNamespace ns(admin(), "ov-it-series");
  const std::string last = "2026-01-01T10:09:30.000000Z";
  apply(ns.name(), R"({"apiVersion":"events.k8s.io/v1","kind":"Event","metadata":{"name":"stuck.series"},
    "eventTime":"2026-01-01T10:00:00.000000Z","series":{"count":7,"lastObservedTime":")" +
                       last + R"("},"reportingController":"lumavane.test/scheduler","reportingInstance":"test-1",
    "action":"Scheduling","reason":"FailedScheduling","note":"0/2 nodes are available","type":"Warning",
    "regarding":{"apiVersion":"v1","kind":"Pod","name":"stuck","namespace":")" +
                       ns.name() + R"("}})");
  // kubectl's own reading: the count column of its wide table (second to
  // last, before the name) and the series of the object.
  auto table = admin()("get events -n " + ns.name() + " -o wide --no-headers");
  std::vector<std::string> cells;
  std::istringstream words(table.out);
  for (std::string w; words >> w;) cells.push_back(w);
  ASSERT_GE(cells.size(), 2u) << table.out;
  ASSERT_EQ(cells.back(), "stuck.series") << table.out;
  const auto& count_cell = cells[cells.size() - 2];
  ASSERT_TRUE(!count_cell.empty() && std::all_of(count_cell.begin(), count_cell.end(), [](unsigned char c) {
    return std::isdigit(c) != 0;
  })) << table.out;
  const auto shown_count = std::stoi(count_cell);
  EXPECT_EQ(shown_count, 7) << table.out;
  const auto series = admin().get(ns.name(), "events.v1.events.k8s.io stuck.series").at("series");
  const auto last_seen = second_of(text(series.at("lastObservedTime")));
  ASSERT_EQ(last_seen, second_of(last));

  EngineSession engine(env().kubeconfig_admin());
  auto events = engine.result("pods.events", R"({"namespace":")" + ns.name() + R"(","podName":"stuck"})");
  ASSERT_EQ(events.at("events").as_array().size(), 1u) << bj::serialize(events);
  const auto& event = events.at("events").at(0);
  EXPECT_EQ(event.at("count"), shown_count);
  EXPECT_EQ(second_of(text(event.at("lastTimestamp"))), last_seen) << event;

  auto overview = engine.result("clusters.overview", params(kAdminContext, ns.name()));
  ASSERT_EQ(overview.at("warningEvents").as_array().size(), 1u) << bj::serialize(overview);
  const auto& warning = overview.at("warningEvents").at(0);
  EXPECT_EQ(warning.at("count"), shown_count);
  EXPECT_EQ(second_of(text(warning.at("lastTimestamp"))), last_seen) << warning;
}

}  // namespace
}  // namespace lumavane::workloads_it
