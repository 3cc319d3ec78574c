// Pod rows built from the API server's protobuf encoding equal those built
// from its JSON encoding of the same objects: for a seeded random set of
// pods, and for every pod the cluster holds. The server encodes each object
// both ways; only the decoders stand between its bytes and the rows.

#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "cluster/resource_watcher/watch_events.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/summary/pod_summary.hpp"
#include "json/write.hpp"
#include "kube/rest/api_status.hpp"
#include "support/admin_client.hpp"
#include "support/cluster_env.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::cluster::rows {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;

constexpr const char* kHold = "lumavane.test/hold";

struct Row {
  std::string resource_version;
  std::string text;
};
using Rows = std::map<std::string, Row>;  // by namespace/name

// Random pods that pass validation and that no kubelet touches (their node
// does not exist), so the status written stays as written.
class RandomPods {
 public:
  explicit RandomPods(unsigned seed) : rng_(seed) {}

  bj::object pod(int i, const std::vector<bj::object>& owners) {
    bj::object meta{{"name", "p-" + std::to_string(i)}};
    bj::object labels, annotations;
    for (int k = 0, n = below(4); k < n; ++k) labels["k" + std::to_string(k)] = word();
    for (int k = 0, n = below(3); k < n; ++k) annotations["note/" + std::to_string(k)] = text();
    if (!labels.empty()) meta["labels"] = labels;
    if (!annotations.empty()) meta["annotations"] = annotations;
    if (chance(2)) meta["ownerReferences"] = bj::array{owners[static_cast<std::size_t>(below(2))]};
    if (chance(4)) meta["finalizers"] = bj::array{kHold};
    bj::array containers;
    for (int c = 0, n = 1 + below(3); c < n; ++c) containers.push_back(container("c" + std::to_string(c)));
    bj::object spec{{"nodeName", "lv-nowhere"},
                    {"containers", containers},
                    {"volumes", bj::array{{{"name", "data"}, {"emptyDir", bj::object{}}},
                                          {{"name", "cache"}, {"emptyDir", bj::object{}}}}}};
    if (chance(3)) spec["initContainers"] = bj::array{container("init")};
    return {{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", meta}, {"spec", spec}};
  }

  // A status for `pod` as stored (its qosClass stays).
  bj::object status(const bj::object& pod) {
    bj::object s = pod.at("status").as_object();
    static const char* phases[] = {"Pending", "Running", "Succeeded", "Failed", "Unknown"};
    s["phase"] = phases[below(5)];
    s["podIP"] = "10.1." + std::to_string(below(250)) + "." + std::to_string(1 + below(250));
    s.erase("podIPs");
    bj::array conditions;
    static const char* types[] = {"PodScheduled", "Initialized", "ContainersReady", "Ready"};
    static const char* truth[] = {"True", "False", "Unknown"};
    for (int c = 0, n = below(5); c < n; ++c) {
      bj::object cond{{"type", types[c % 4]}, {"status", truth[below(3)]}};
      if (chance(2)) cond["lastTransitionTime"] = time();
      if (chance(2)) cond["reason"] = word();
      if (chance(2)) cond["message"] = text();
      conditions.push_back(cond);
    }
    s["conditions"] = conditions;
    bj::array statuses;
    for (const auto& c : pod.at("spec").at("containers").as_array()) {
      if (chance(5)) continue;
      bj::object st{{"name", c.at("name")},
                    {"image", "registry.example/" + word() + ":1"},
                    {"imageID", ""},
                    {"ready", chance(2)},
                    {"restartCount", below(5000)}};
      st["state"] = state();
      if (chance(2)) st["lastState"] = {{"terminated", terminated()}};
      statuses.push_back(st);
    }
    s["containerStatuses"] = statuses;
    return s;
  }

 private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int one_in) { return below(one_in) == 0; }
  std::string word() {
    static const char* words[] = {"web", "db", "CrashLoopBackOff", "OOMKilled", "Completed", "x", "ErrImagePull"};
    return words[below(7)];
  }
  std::string text() {
    static const char* texts[] = {"", "back-off 5m0s restarting", "quote \" and \\ and ü", "line\nbreak", "a b c"};
    return texts[below(5)];
  }
  std::string time() {
    return "2026-0" + std::to_string(1 + below(9)) + "-1" + std::to_string(below(10)) + "T0" +
           std::to_string(below(10)) + ":1" + std::to_string(below(10)) + ":05Z";
  }

  bj::object terminated() {
    bj::object t{{"exitCode", chance(3) ? 0 : below(256)}, {"startedAt", time()}, {"finishedAt", time()}};
    if (chance(2)) t["reason"] = word();
    if (chance(2)) t["message"] = text();
    return t;
  }
  bj::object state() {
    switch (below(4)) {
      case 0:
        return {{"running", {{"startedAt", time()}}}};
      case 1: {
        bj::object w;
        if (chance(3)) w["reason"] = word();
        if (chance(2)) w["message"] = text();
        return {{"waiting", w}};
      }
      case 2:
        return {{"terminated", terminated()}};
      default:
        return {};
    }
  }

  std::string quantity(bool cpu) {
    static const char* cpus[] = {"10m", "100m", "250m", "1", "1.5", "2500m"};
    static const char* memories[] = {"64Mi", "500M", "128974848", "1Gi", "1.5Gi", "129e6"};
    return cpu ? cpus[below(6)] : memories[below(6)];
  }

  bj::object container(const std::string& name) {
    bj::object c{{"name", name}, {"image", "registry.example/app:1"}};
    bj::array ports;
    for (int p = 0, n = below(3); p < n; ++p) {
      bj::object port{{"containerPort", 1000 * (p + 1) + below(1000)}};
      if (chance(2)) port["name"] = name + "-p" + std::to_string(p);
      static const char* protocols[] = {"TCP", "UDP", "SCTP"};
      port["protocol"] = protocols[below(3)];
      ports.push_back(port);
    }
    if (!ports.empty()) c["ports"] = ports;
    bj::array env;
    for (int e = 0, n = below(5); e < n; ++e) {
      bj::object var{{"name", "V" + std::to_string(e)}};
      switch (below(5)) {
        case 0:
          var["value"] = text();
          break;
        case 1:
          var["valueFrom"] = {{"secretKeyRef", {{"name", "creds"}, {"key", word()}}}};
          break;
        case 2:
          var["valueFrom"] = {{"configMapKeyRef", {{"name", "settings"}, {"key", word()}, {"optional", true}}}};
          break;
        case 3:
          var["valueFrom"] = {{"fieldRef", {{"fieldPath", "metadata.name"}}}};
          break;
        default:
          var["valueFrom"] = {{"resourceFieldRef", {{"resource", "limits.memory"}}}};
      }
      env.push_back(var);
    }
    if (!env.empty()) c["env"] = env;
    bj::array mounts;
    if (chance(2)) mounts.push_back({{"name", "data"}, {"mountPath", "/data"}});
    if (chance(2)) mounts.push_back({{"name", "cache"}, {"mountPath", "/cache"}, {"readOnly", chance(2)}});
    if (!mounts.empty()) c["volumeMounts"] = mounts;
    bj::object requests, limits;
    for (bool cpu : {true, false}) {
      const char* key = cpu ? "cpu" : "memory";
      if (chance(2)) continue;
      const auto q = quantity(cpu);
      requests[key] = q;
      // A limit is never below its request: the same, or above every request.
      if (chance(3)) limits[key] = q;
      if (chance(4)) limits[key] = cpu ? "4" : "8Gi";
    }
    bj::object resources;
    if (!requests.empty()) resources["requests"] = requests;
    if (!limits.empty()) resources["limits"] = limits;
    if (!resources.empty() || chance(2)) c["resources"] = resources;
    return c;
  }

  std::mt19937 rng_;
};

class PodRowsEncodings : public testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    auto client = test_cluster::admin_client(io_);
    ASSERT_TRUE(client.ok()) << client.error().text();
    client_ = *client;
    // A namespace per test: the last one's is still going away.
    static int tests = 0;
    ns_ = "lv-pod-rows-" + std::to_string(::getpid()) + "-" + std::to_string(++tests);
    // With its default service account: the server refuses pods in a
    // namespace whose account the controller has not made yet.
    ASSERT_EQ(test_cluster::ClusterEnv::get().create_namespace(ns_), "");
  }
  void TearDown() override {
    if (!client_ || ns_.empty()) return;
    // Held pods let go, then every pod goes at once: no kubelet would end them.
    for (const auto& name : held_) {
      auto pod = run(client_->async_get(ctx(), pods().named(name)));
      if (!pod) continue;
      pod->as_object()["metadata"].as_object().erase("finalizers");
      (void)run(client_->async_update(ctx(), pods().named(name), *pod));
    }
    kube::DeleteOptions now;
    now.grace_period_seconds = 0;
    for (const auto& name : made_) (void)run(client_->async_delete(ctx(), pods().named(name), now));
    (void)run(client_->async_delete(ctx(), kube::ResourcePath::core("namespaces").named(ns_)));
  }

  template <class T>
  T run(asio::awaitable<T> op) {
    return test_cluster::run_to_end(io_, std::move(op));
  }
  static CallContext ctx() { return CallContext::with_timeout(60s); }
  kube::ResourcePath pods() const { return kube::ResourcePath::core("pods").in(ns_); }

  // Rows of `path` in both encodings at one clock reading.
  void list_both(const kube::ResourcePath& path, Rows& from_protobuf, Rows& from_json) {
    const auto now = std::chrono::system_clock::now();
    auto row_text = [](const summary::PodSummary& row) { return json::write(json::encode(row)); };
    kube::pb::Pod message;
    BuiltInItemFns fns{[&](const bj::value&) { ADD_FAILURE() << "the server answered JSON to the protobuf ask"; },
                       [&](std::string_view bytes) {
                         ASSERT_TRUE(message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
                         const auto& m = message.metadata();
                         from_protobuf[m.namespace_() + "/" + m.name()] = {
                             m.resourceversion(), row_text(summary::convertPodToSummary(message, now))};
                       }};
    auto listed = run(async_list_built_in(*client_, ctx(), path, std::move(fns)));
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    listed = run(async_list_items(*client_, ctx(), path, [&](const bj::value& pod) {
      const auto& m = pod.at("metadata");
      from_json[std::string(m.at("namespace").as_string()) + "/" + std::string(m.at("name").as_string())] = {
          std::string(m.at("resourceVersion").as_string()), row_text(summary::convertPodToSummary(pod, now))};
    }));
    ASSERT_TRUE(listed.ok()) << listed.error().text();
  }

  // Every pod read at the same version in both lists has the same row.
  static int compare(const Rows& from_protobuf, const Rows& from_json) {
    int compared = 0;
    for (const auto& [key, json_row] : from_json) {
      auto found = from_protobuf.find(key);
      if (found == from_protobuf.end() || found->second.resource_version != json_row.resource_version) continue;
      ++compared;
      EXPECT_EQ(found->second.text, json_row.text) << key;
    }
    return compared;
  }

  asio::io_context io_;
  std::shared_ptr<kube::Client> client_;
  std::string ns_;
  std::vector<std::string> made_, held_;
};

TEST_F(PodRowsEncodings, SeededRandomPodsGiveTheSameRowsInBothEncodings) {
  const unsigned seed = 20261216;
  RecordProperty("seed", static_cast<int>(seed));
  RandomPods random(seed);
  std::vector<bj::object> owners;
  for (const char* name : {"owner-a", "owner-b"}) {
    auto made =
        run(client_->async_create(ctx(), kube::ResourcePath::core("configmaps").in(ns_),
                                  {{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"metadata", {{"name", name}}}}));
    ASSERT_TRUE(made.ok()) << made.error().text();
    owners.push_back(
        {{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"name", name}, {"uid", made->at("metadata").at("uid")}});
  }
  constexpr int kPods = 40;
  for (int i = 0; i < kPods; ++i) {
    const auto pod = random.pod(i, owners);
    const std::string name(pod.at("metadata").at("name").as_string());
    auto created = run(client_->async_create(ctx(), pods(), pod));
    ASSERT_TRUE(created.ok()) << name << ": " << created.error().text() << "\n" << bj::serialize(pod);
    made_.push_back(name);
    auto stored = created->as_object();
    stored["status"] = random.status(stored);
    auto updated = run(client_->async_update(ctx(), pods().named(name).sub("status"), stored));
    ASSERT_TRUE(updated.ok()) << name << ": " << updated.error().text() << "\n" << bj::serialize(stored["status"]);
    if (pod.at("metadata").as_object().contains("finalizers")) {
      held_.push_back(name);
      // Held by its finalizer, it stays with a deletion time.
      ASSERT_TRUE(run(client_->async_delete(ctx(), pods().named(name))).ok());
    }
  }
  ASSERT_FALSE(held_.empty()) << "the seed holds no pod being deleted";

  Rows from_protobuf, from_json;
  list_both(pods(), from_protobuf, from_json);
  EXPECT_EQ(from_protobuf.size(), static_cast<std::size_t>(kPods));
  EXPECT_EQ(compare(from_protobuf, from_json), kPods) << "every pod is compared: nothing changes them";
  int terminating = 0;
  for (const auto& [key, row] : from_protobuf)
    terminating += row.text.find(R"("status":"Terminating")") != std::string::npos;
  EXPECT_EQ(terminating, static_cast<int>(held_.size()));
}

TEST_F(PodRowsEncodings, EveryPodOfTheClusterGivesTheSameRowInBothEncodings) {
  // Pods of its own on a node that does not exist, which nothing changes:
  // the other tests' pods come, change and go between the two reads.
  const std::vector<std::string> own = {"still-a", "still-b", "still-c"};
  for (const auto& name : own) {
    const bj::object pod = {
        {"apiVersion", "v1"},
        {"kind", "Pod"},
        {"metadata", {{"name", name}}},
        {"spec", {{"nodeName", "lv-nowhere"}, {"containers", {{{"name", "c"}, {"image", "registry.example/app:1"}}}}}}};
    auto created = run(client_->async_create(ctx(), pods(), pod));
    ASSERT_TRUE(created.ok()) << name << ": " << created.error().text();
    made_.push_back(name);
  }
  Rows from_protobuf, from_json;
  list_both(kube::ResourcePath::core("pods"), from_protobuf, from_json);
  for (const auto& name : own) {
    const auto key = ns_ + "/" + name;
    ASSERT_TRUE(from_protobuf.contains(key) && from_json.contains(key)) << key;
    EXPECT_EQ(from_protobuf.at(key).resource_version, from_json.at(key).resource_version) << key;
  }
  // Every pod read at one version in both, the others' among them, has one row.
  EXPECT_GE(compare(from_protobuf, from_json), static_cast<int>(own.size()));
}

TEST_F(PodRowsEncodings, WatchReportsEveryPodInProtobufThenItsEndMarker) {
  for (int i = 0; i < 3; ++i) {
    bj::object pod{
        {"apiVersion", "v1"},
        {"kind", "Pod"},
        {"metadata", {{"name", "w-" + std::to_string(i)}}},
        {"spec", {{"nodeName", "lv-nowhere"}, {"containers", bj::array{{{"name", "c"}, {"image", "x:1"}}}}}}};
    ASSERT_TRUE(run(client_->async_create(ctx(), pods(), pod)).ok());
    made_.push_back("w-" + std::to_string(i));
  }
  Rows listed, unused;
  list_both(pods(), listed, unused);
  const auto now = std::chrono::system_clock::now();
  // A server without the WatchList feature refuses the marker as an invalid
  // option; that is the server's answer to whether it has the feature.
  std::string refused;
  auto watched = run([&]() -> asio::awaitable<Result<Rows>> {
    kube::ListOptions marked;
    marked.send_initial_events = true;
    auto stream = co_await client_->async_watch_built_in(ctx(), pods(), marked);
    if (!stream && kube::is_invalid(stream.error()) &&
        stream.error().text().find("sendInitialEvents") != std::string::npos) {
      refused = stream.error().text();
      co_return Rows{};
    }
    if (!stream) co_return std::move(stream).error();
    if (!stream->is_protobuf()) co_return Error("the watch did not come in protobuf");
    Rows rows;
    for (;;) {
      auto next = co_await stream->async_next();
      if (!next) co_return std::move(next).error();
      if (!*next) co_return Error("the watch ended before its end marker");
      if (ends_initial_events(**next)) co_return rows;
      if ((*next)->type != "ADDED") continue;
      auto change = pod_change_event(**next, "", now);
      if (!change) co_return Error("an unreadable pod in the watch");
      rows[change->pod.ns + "/" + change->pod.name] = {change->resourceVersion, json::write(json::encode(change->pod))};
    }
  }());
  if (!refused.empty()) GTEST_SKIP() << "the API server has no WatchList feature: " << refused;
  ASSERT_TRUE(watched.ok()) << watched.error().text();
  ASSERT_EQ(watched->size(), 3u);
  // Ages aside (another clock reading), the watch's rows are the list's.
  for (const auto& [key, row] : *watched) {
    ASSERT_TRUE(listed.count(key)) << key;
    EXPECT_EQ(row.resource_version, listed[key].resource_version) << key;
    EXPECT_EQ(bj::parse(row.text).at("creationTimestamp"), bj::parse(listed[key].text).at("creationTimestamp"));
    auto without_age = [](std::string text) {
      auto v = bj::parse(text);
      v.as_object().erase("age");
      return bj::serialize(v);
    };
    EXPECT_EQ(without_age(row.text), without_age(listed[key].text)) << key;
  }
}

TEST_F(PodRowsEncodings, CustomResourcesComeAsJsonToTheSameAsk) {
  // The server has no protobuf form for custom resources: it answers the same
  // ask with JSON, which a protobuf reader would refuse as "no envelope".
  int json_items = 0;
  int protobuf_items = 0;
  BuiltInItemFns fns{[&](const bj::value&) { ++json_items; }, [&](std::string_view) { ++protobuf_items; }};
  auto listed = run(async_list_built_in(
      *client_, ctx(), kube::ResourcePath::of("kwok.x-k8s.io", "v1alpha1", "portforwards").in(ns_), std::move(fns)));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  EXPECT_EQ(json_items + protobuf_items, 0) << "the namespace is the test's own";
}

}  // namespace
}  // namespace lumavane::cluster::rows
