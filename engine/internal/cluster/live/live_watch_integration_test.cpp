// Watches of every list kind against the local cluster: each follows what
// kubectl creates, changes and deletes, and ends equal to a fresh call of
// the kind's list method; an identity that may not list is told so.

#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"
#include "testing/live_cluster.hpp"
#include "testing/notification_session.hpp"
#include "testing/watched_rows.hpp"

namespace lumavane::live_it {
namespace {

using namespace std::chrono_literals;

// The helpers below have this namespace built in, in their parameters, filters and row keys, so a
// test in another namespace cannot use them as they stand.
constexpr const char* kNs = "live-it";
// Cluster-scoped objects of this test carry this prefix; only they are compared.
constexpr const char* kPrefix = "live-it-";

// One object and the way to watch, list and check it. A case is only pointers to string literals,
// so copying it is cheap and a copy stays valid for the whole run.
struct KindCase {
  const char* kind;         // the watch's kind
  const char* list_method;  // the list its rows must equal
  bool cluster_scoped;
  const char* object;              // kubectl's name of the object: "configmap/live-cm"
  const char* manifest;            // the object, in the test namespace when namespaced
  // Null means that rows are not filtered by kind. Roles and ClusterRoles both come from
  // rbac.list, so each needs its own value here to be compared with its own watch.
  const char* row_kind = nullptr;  // lists of several kinds: the rows' "kind"
};

// Built once, on the first call, and never changed after. The first test pairs watch ids with
// these cases by index, so the order must stay the same through a run.
const std::vector<KindCase>& kind_cases() {
  static const std::vector<KindCase> cases = {
      {"configmaps", "configmaps.list", false, "configmap/live-cm",
       R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"live-cm"},"data":{"a":"1"}})"},
      {"secrets", "secrets.list", false, "secret/live-secret",
       R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"live-secret"},"stringData":{"password":"hunter2"}})"},
      {"deployments", "deployments.list", false, "deployment/live-dep",
       R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"live-dep"},"spec":{"replicas":1,
          "selector":{"matchLabels":{"app":"live-dep"}},"template":{"metadata":{"labels":{"app":"live-dep"}},
          "spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}}}})"},
      {"cronjobs", "cronjobs.list", false, "cronjob/live-cron",
       R"({"apiVersion":"batch/v1","kind":"CronJob","metadata":{"name":"live-cron"},"spec":{"schedule":"0 0 1 1 *",
          "suspend":true,"jobTemplate":{"spec":{"template":{"spec":{"restartPolicy":"Never",
          "containers":[{"name":"app","image":"registry.example/app:1"}]}}}}}})"},
      {"serviceaccounts", "serviceaccounts.list", false, "serviceaccount/live-sa",
       R"({"apiVersion":"v1","kind":"ServiceAccount","metadata":{"name":"live-sa"}})"},
      {"endpoints", "endpoints.list", false, "endpoints/live-ep",
       R"({"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"live-ep"},
          "subsets":[{"addresses":[{"ip":"10.1.2.3"}],"ports":[{"port":80}]}]})"},
      {"services", "services.list", false, "service/live-svc",
       R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"live-svc"},"spec":{"ports":[{"port":80}]}})"},
      {"ingresses", "ingresses.list", false, "ingress/live-ing",
       R"({"apiVersion":"networking.k8s.io/v1","kind":"Ingress","metadata":{"name":"live-ing"},"spec":{"rules":[
          {"host":"live.example","http":{"paths":[{"path":"/","pathType":"Prefix",
          "backend":{"service":{"name":"web","port":{"number":80}}}}]}}]}})"},
      {"networkpolicies", "networkpolicies.list", false, "networkpolicy/live-np",
       R"({"apiVersion":"networking.k8s.io/v1","kind":"NetworkPolicy","metadata":{"name":"live-np"},
          "spec":{"podSelector":{},"policyTypes":["Ingress"]}})"},
      {"roles", "rbac.list", false, "role/live-role",
       R"({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"Role","metadata":{"name":"live-role"},
          "rules":[{"apiGroups":[""],"resources":["pods"],"verbs":["get"]}]})",
       "Role"},
      {"clusterroles", "rbac.list", true, "clusterrole/live-it-reader",
       R"({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"ClusterRole","metadata":{"name":"live-it-reader"},
          "rules":[{"apiGroups":[""],"resources":["pods"],"verbs":["list"]}]})",
       "ClusterRole"},
      {"persistentvolumes", "persistentvolumes.list", true, "persistentvolume/live-it-pv",
       R"({"apiVersion":"v1","kind":"PersistentVolume","metadata":{"name":"live-it-pv"},"spec":{
          "capacity":{"storage":"1Gi"},"accessModes":["ReadWriteOnce"],"hostPath":{"path":"/tmp/live-it"}}})"},
      {"storageclasses", "storageclasses.list", true, "storageclass/live-it-sc",
       R"({"apiVersion":"storage.k8s.io/v1","kind":"StorageClass","metadata":{"name":"live-it-sc"},
          "provisioner":"example.com/none"})"},
  };
  return cases;
}

// Parameters for the case's list method. PersistentVolumes get {} and ConfigMaps get the test
// namespace; ClusterRoles get the namespace too, although they are cluster-scoped, because
// rbac.list lists Roles in the same call.
std::string list_params(const KindCase& c) {
  return c.cluster_scoped && std::string(c.list_method) != "rbac.list" ? std::string("{}")
                                                                       : std::string(R"({"namespace":")") + kNs + "\"}";
}

// Only this test's objects: its namespace's, or its prefixed cluster ones.
std::function<bool(const bj::value&)> own(const KindCase& c) {
  // The case is captured by value, so the filter does not depend on how long the caller's argument
  // lives.
  return [c](const bj::value& row) {
    // The kind is compared first, so a Role in an rbac.list answer is dropped for the ClusterRole
    // case before its name is looked at, and the other way round.
    if (c.row_kind && !text_is(member(row, "kind"), c.row_kind)) return false;
    if (!c.cluster_scoped) return text_is(member(row, "namespace"), kNs);
    const auto& name = member(row, "name");
    // get_string does not check the type, so the is_string test has to come first; a row without a
    // string name is simply not this test's.
    return name.is_string() && name.get_string().starts_with(kPrefix);
  };
}

// Parses each row's text just to ask the filter; the kept rows retain their original text, so
// later comparisons are of text, not of parsed values.
Rows only(const Rows& rows, const std::function<bool(const bj::value&)>& keep) {
  Rows out;
  for (const auto& [key, text] : rows) {
    if (keep(bj::parse(text))) out[key] = text;
  }
  return out;
}

// A failed call is recorded by EXPECT and gives an empty id. ASSERT cannot be used here, as it
// returns from the function without a value.
std::string subscribe(NotificationSession& engine, const std::string& params) {
  const auto reply = engine.call("watch.subscribe", params);
  const auto* result = reply.if_contains("result");
  EXPECT_TRUE(result) << bj::serialize(reply);
  return result ? std::string(result->at("watchId").as_string()) : std::string();
}

// The watched rows equal a fresh list, and `object` is there or not.
bool settled(NotificationSession& engine, const KindCase& c, const std::string& id, const std::string& name,
             bool present, std::string& why) {
  // The watched rows are worked out again from the notifications on each call, then the list is
  // fetched. A change between the two can make them differ for a moment, so a single false proves
  // nothing and callers ask again until a time limit.
  const auto keep = own(c);
  const auto watched = only(watched_rows(engine.notifications(), id), keep);
  const auto listed = listed_rows(engine.call(c.list_method, list_params(c)), keep);
  // Rows of namespaced objects are keyed by namespace and name, as in "live-it/live-cm";
  // cluster-scoped ones by name alone, as in "live-it-pv".
  const auto key = c.cluster_scoped ? name : std::string(kNs) + "/" + name;
  // Assigned, not appended, so after several tries the text describes the last one only.
  why = "watched " + std::to_string(watched.size()) + " rows, listed " + std::to_string(listed.size());
  for (const auto& [k, text] : watched) {
    // A row whose text differs is reported here and again by the next loop, which puts both
    // versions in the message; a row found on one side only is reported once.
    if (auto it = listed.find(k); it == listed.end() || it->second != text) why += "\n  watched " + text;
  }
  for (const auto& [k, text] : listed) {
    if (auto it = watched.find(k); it == watched.end() || it->second != text) why += "\n  listed  " + text;
  }
  // Equality alone would also hold when both sides lack the object, for instance two empty sets
  // before it is created, so its presence is checked separately.
  return watched == listed && watched.contains(key) == present;
}

std::string name_of(const KindCase& c) {
  const std::string object = c.object;
  // "configmap/live-cm" gives "live-cm". Without a slash, find returns npos, adding one wraps to
  // 0, and the whole string is the name.
  return object.substr(object.find('/') + 1);
}

// One engine holds a watch for each case at the same time. The objects are then created, labelled
// and deleted, and after each round every watch is compared with a fresh list.
TEST(LiveWatch, EveryKindFollowsKubectlAndEqualsAFreshList) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), kNs);
  for (const auto& c : kind_cases()) {
    // Cluster-scoped objects belong to no namespace, so an earlier run that was cut short can have
    // left them behind. They must be gone before the engine starts, or the create round would find
    // them already there.
    if (c.cluster_scoped) kubectl()("delete " + std::string(c.object) + " --ignore-not-found");
  }
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());

  std::vector<std::string> ids;
  for (const auto& c : kind_cases()) {
    const std::string scope = c.cluster_scoped ? "all" : kNs;
    // Ids are pushed in the order of the cases; the checks below rely on ids[i] belonging to
    // kind_cases()[i].
    ids.push_back(subscribe(engine, std::string(R"({"kind":")") + c.kind + R"(","namespace":")" + scope + "\"}"));
  }
  // Every watch's first batch, whole, before anything changes.
  for (const auto& id : ids) {
    ASSERT_TRUE(engine.wait_for(
        "resources.changed", [&](const bj::value& p) { return reset_of(p, id); }, 60s))
        << id;
  }

  // Runs the command for all kinds first and only then checks the watches, so changes of different
  // kinds are under way together. A failed ASSERT in here leaves the lambda, not the test.
  const auto step = [&](const char* what, const std::function<std::string(const KindCase&)>& command, bool present) {
    for (const auto& c : kind_cases()) {
      // A nullptr passed as the command becomes an empty std::function. Calling it would throw, so
      // the loop is left and only the checks run.
      if (!command) break;
      const auto r = kubectl()(command(c));
      ASSERT_EQ(r.status, 0) << what << " " << c.kind << ": " << r.out;
    }
    for (std::size_t i = 0; i < kind_cases().size(); ++i) {
      const auto& c = kind_cases()[i];
      // Filled in by settled on each try, so a failure prints the differences seen last.
      std::string why;
      EXPECT_TRUE(workloads_it::eventually([&] { return settled(engine, c, ids[i], name_of(c), present, why); }, 30s))
          << what << " " << c.kind << ": " << why;
    }
  };
  // The leading space lets the result sit between verb and object: "label -n live-it
  // configmap/live-cm tick=1", or "label clusterrole/live-it-reader tick=1" for a cluster-scoped
  // case.
  const auto in_ns = [](const KindCase& c) { return c.cluster_scoped ? std::string() : std::string(" -n ") + kNs; };
  for (const auto& c : kind_cases()) {
    const auto made = kubectl().apply(kNs, c.manifest);
    ASSERT_EQ(made.status, 0) << c.kind << ": " << made.out;
  }
  // The objects were just applied from their manifests, so this round has no command and only
  // waits for the watches to show them.
  step("create", nullptr, true);
  step(
      "label", [&](const KindCase& c) { return "label" + in_ns(c) + " " + c.object + " tick=1"; }, true);
  // The label reached the watched row.
  for (std::size_t i = 0; i < kind_cases().size(); ++i) {
    const auto& c = kind_cases()[i];
    const auto rows = watched_rows(engine.notifications(), ids[i]);
    const auto key = c.cluster_scoped ? name_of(c) : std::string(kNs) + "/" + name_of(c);
    // Checked before the row is read, since at() throws on a missing key.
    ASSERT_TRUE(rows.contains(key)) << c.kind;
    // The comparison with the list would also pass if both sides left labels out, so the label is
    // looked for in the row's text itself.
    EXPECT_NE(rows.at(key).find(R"("tick":"1")"), std::string::npos) << c.kind << ": " << rows.at(key);
  }
  // With --wait=true kubectl returns once the object is gone, so the fresh list that the watch is
  // compared with should no longer have it.
  step(
      "delete", [&](const KindCase& c) { return "delete" + in_ns(c) + " " + c.object + " --wait=true"; }, false);
}

// A service's row counts the addresses of its Endpoints: an Endpoints
// object there before the watch, one made after its service, addresses
// added and removed, and the object deleted each leave the watched rows
// equal to a fresh services.list.
TEST(LiveWatch, AServiceRowFollowsItsEndpoints) {
  LUMAVANE_REQUIRE_CLUSTER();
  // A namespace of its own lets this test compare all of its services, with no filter by name.
  constexpr const char* kSvcNs = "live-it-svc";
  TestNamespace ns(kubectl(), kSvcNs);
  const auto service = [](const char* name) {
    return std::string(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":")") + name +
           R"("},"spec":{"ports":[{"port":80}]}})";
  };
  // The addresses argument is raw JSON placed inside one subset, so a step can pass "addresses",
  // "notReadyAddresses" or both, separated by a comma.
  const auto endpoints = [](const char* name, const char* addresses) {
    return std::string(R"({"apiVersion":"v1","kind":"Endpoints","metadata":{"name":")") + name + R"("},"subsets":[{)" +
           addresses + R"(,"ports":[{"port":80}]}]})";
  };
  // This pair exists before the engine starts, so its count must come from what the engine reads
  // at the start and not from a later change.
  ASSERT_EQ(kubectl().apply(kSvcNs, service("before")).status, 0);
  ASSERT_EQ(kubectl().apply(kSvcNs, endpoints("before", R"("addresses":[{"ip":"10.9.0.1"}])")).status, 0);

  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  const auto id = subscribe(engine, std::string(R"({"kind":"services","namespace":")") + kSvcNs + "\"}");
  ASSERT_TRUE(engine.wait_for(
      "resources.changed", [&](const bj::value& p) { return reset_of(p, id); }, 60s));

  // The steps build on each other and must keep their order. For "web", ready and total go 0/0,
  // 1/1, 2/3, 0/1 and back to 0/0; total includes the addresses that are not ready, so two ready
  // and one not ready give 2/3.
  const struct {
    const char* what;
    std::string manifest;  // applied; empty: `command` instead
    const char* command;
    const char* name;  // the service whose row is checked
    std::int64_t ready, total;
  } steps[] = {
      {"Endpoints there before the watch", "", nullptr, "before", 1, 1},
      {"service without Endpoints", service("web"), nullptr, "web", 0, 0},
      {"Endpoints made after the service", endpoints("web", R"("addresses":[{"ip":"10.9.0.2"}])"), nullptr, "web", 1,
       1},
      {"addresses added",
       endpoints("web", R"("addresses":[{"ip":"10.9.0.2"},{"ip":"10.9.0.3"}],"notReadyAddresses":[{"ip":"10.9.0.4"}])"),
       nullptr, "web", 2, 3},
      {"ready addresses removed", endpoints("web", R"("notReadyAddresses":[{"ip":"10.9.0.4"}])"), nullptr, "web", 0, 1},
      {"Endpoints deleted", "", "delete -n live-it-svc endpoints/web --wait=true", "web", 0, 0},
  };
  const auto all = [](const bj::value&) { return true; };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // The first step has neither manifest nor command: it changes nothing and only checks the row
    // that was there from the start.
    if (!step.manifest.empty()) {
      const auto made = kubectl().apply(kSvcNs, step.manifest);
      ASSERT_EQ(made.status, 0) << made.out;
    } else if (step.command) {
      const auto done = kubectl()(step.command);
      ASSERT_EQ(done.status, 0) << done.out;
    }
    const auto key = std::string(kSvcNs) + "/" + step.name;
    // Declared outside the polling lambda so that the failure message can show the rows of the
    // last try.
    Rows watched;
    Rows listed;
    const bool equal = workloads_it::eventually(
        [&] {
          watched = watched_rows(engine.notifications(), id);
          listed = listed_rows(engine.call("services.list", std::string(R"({"namespace":")") + kSvcNs + "\"}"), all);
          if (watched != listed || !watched.contains(key)) return false;
          const auto row = bj::parse(watched.at(key));
          // The counts are compared with the step's own numbers as well, because the watch and the
          // list could agree on the same wrong count.
          return row.at("readyEndpoints") == step.ready && row.at("totalEndpoints") == step.total;
        },
        30s);
    EXPECT_TRUE(equal) << "watched " << (watched.contains(key) ? watched.at(key) : "none") << "\n listed "
                       << (listed.contains(key) ? listed.at(key) : "none");
  }
}

TEST(LiveWatch, ACustomResourceIsFollowedAsItsInstancesList) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "live-it-cr");
  // The schema keeps unknown fields; without that the API server would prune "colour", which it
  // does not declare, from the stored object.
  const std::string crd = R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
    "metadata":{"name":"widgets.live-it.example.com"},"spec":{"group":"live-it.example.com","scope":"Namespaced",
    "names":{"plural":"widgets","singular":"widget","kind":"Widget"},"versions":[{"name":"v1","served":true,
    "storage":true,"schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}}}]}})";
  ASSERT_EQ(kubectl().apply("live-it-cr", crd).status, 0);
  // The API server serves a new resource only once its definition is established, so the engine
  // must not subscribe to widgets before that.
  ASSERT_EQ(kubectl()("wait --for=condition=Established --timeout=60s crd/widgets.live-it.example.com").status, 0);

  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  // JSON members without braces, spliced into both the subscription and the list call so that the
  // two name the same resource.
  const std::string gvr = R"("group":"live-it.example.com","version":"v1","resource":"widgets")";
  const auto id = subscribe(engine, R"({"kind":"customresources","namespace":"live-it-cr",)" + gvr + "}");
  const auto crd_id = subscribe(engine, R"({"kind":"customresourcedefinitions"})");
  ASSERT_TRUE(engine.wait_for(
      "resources.changed", [&](const bj::value& p) { return reset_of(p, id); }, 60s));
  const auto widget = [](const char* colour) {
    return std::string(
               R"({"apiVersion":"live-it.example.com/v1","kind":"Widget","metadata":{"name":"w1"},"colour":")") +
           colour + "\"}";
  };
  // Makes a new call each time it is used, so every poll compares the watch with the current list.
  const auto instances = [&] {
    return listed_rows(engine.call("crds.instances", R"({"namespace":"live-it-cr",)" + gvr + "}"),
                       [](const bj::value&) { return true; });
  };
  // The first pass creates w1; the second applies a new colour to the same object, so creation and
  // change are both followed under one key.
  for (const auto* colour : {"red", "blue"}) {
    ASSERT_EQ(kubectl().apply("live-it-cr", widget(colour)).status, 0);
    EXPECT_TRUE(workloads_it::eventually(
        [&] {
          const auto watched = watched_rows(engine.notifications(), id);
          return watched.contains("live-it-cr/w1") && watched == instances();
        },
        30s));
  }
  ASSERT_EQ(kubectl()("delete -n live-it-cr widget/w1").status, 0);
  // w1 was the only instance made in this namespace, so no rows at all is the expected end.
  EXPECT_TRUE(workloads_it::eventually([&] { return watched_rows(engine.notifications(), id).empty(); }, 30s));
  // The definition's own watch saw it, as crds.list does.
  const auto crds = listed_rows(engine.call("crds.list", "{}"), [](const bj::value& r) {
    return text_is(member(r, "name"), "widgets.live-it.example.com");
  });
  EXPECT_TRUE(workloads_it::eventually(
      [&] {
        const auto watched = watched_rows(engine.notifications(), crd_id);
        // Only this definition's row is compared, since the cluster may hold others that have
        // nothing to do with the test.
        return watched.contains("widgets.live-it.example.com") &&
               watched.at("widgets.live-it.example.com") == crds.at("widgets.live-it.example.com");
      },
      30s));
  // A definition is cluster-scoped and does not go away with the test namespace, so it is deleted
  // here, without waiting for the end of it.
  kubectl()("delete crd/widgets.live-it.example.com --wait=false");
}

TEST(LiveWatch, AnIdentityThatMayNotListIsRefusedWithTheServersWords) {
  LUMAVANE_REQUIRE_CLUSTER();
  NotificationSession engine({"--kubeconfig", env().kubeconfig_restricted()});
  ASSERT_TRUE(engine.handshake());
  const auto id = subscribe(engine, R"({"kind":"secrets","namespace":"all"})");
  // Waits for the first state other than "starting", whichever it is, so that a watch wrongly
  // reported as current fails the next check at once and does not run into the time limit.
  const auto refused = engine.wait_for(
      "watch.state", [&](const bj::value& p) { return names_watch(p, id) && member(p, "state") != "starting"; }, 30s);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->params.at("state"), "refused");
  EXPECT_NE(std::string(refused->params.at("reason").as_string()).find("forbidden"), std::string::npos)
      << bj::serialize(refused->params);
  // A new subscription asks again (and is told again).
  const auto mark = engine.notification_count();
  // The same kind and scope give the same watch id. The mark was taken before this call, so the
  // refusal already received is not mistaken for the new one.
  EXPECT_EQ(subscribe(engine, R"({"kind":"secrets","namespace":"all"})"), id);
  EXPECT_TRUE(engine.wait_for(
      "watch.state", [&](const bj::value& p) { return names_watch(p, id) && member(p, "state") == "refused"; }, 30s,
      mark));
  // The server answered: the context is reachable, not offline (as the
  // probe the answer started finds), and it never read otherwise.
  EXPECT_TRUE(engine.wait_for(
      "clusters.connectionChanged", [](const bj::value& p) { return member(p, "status") == "connected"; }, 30s));
  const auto state = engine.call("clusters.connectionState", "{}");
  EXPECT_EQ(state.at("result").at("status"), "connected") << bj::serialize(state);
  // Looks through the whole history, not just the latest state: a brief "offline" that was
  // corrected later would fail here too.
  EXPECT_TRUE(
      engine.matching("clusters.connectionChanged", [](const bj::value& p) { return member(p, "status") == "offline"; })
          .empty());
}

// The namespaces watch follows what kubectl creates and deletes, and its
// names equal clusters.listNamespaces; an identity that may not list
// namespaces is refused in the server's words.
TEST(LiveWatch, NamespacesFollowKubectlAndEqualTheNamespaceList) {
  LUMAVANE_REQUIRE_CLUSTER();
  // The process id keeps apart the names of test processes that run at the same time.
  const std::string name = "live-it-ns-" + std::to_string(::getpid());
  kubectl()("delete namespace " + name + " --ignore-not-found --wait=false");
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  const auto id = subscribe(engine, R"({"kind":"namespaces","namespace":""})");
  // Compares names only: the watch keys its namespace rows by plain name, and the list method
  // returns plain strings. All namespaces of the cluster take part, so one made elsewhere can
  // upset a single try, which polling absorbs.
  const auto names_equal = [&](bool present, std::string& why) {
    std::set<std::string> watched;
    for (const auto& [key, row] : watched_rows(engine.notifications(), id)) watched.insert(key);
    std::set<std::string> listed;
    const auto reply = engine.call("clusters.listNamespaces", "{}");
    for (const auto& n : reply.at("result").at("namespaces").as_array()) listed.insert(std::string(n.as_string()));
    why = "watched " + std::to_string(watched.size()) + ", listed " + std::to_string(listed.size());
    return watched == listed && watched.contains(name) == present;
  };
  std::string why;
  ASSERT_EQ(kubectl()("create namespace " + name).status, 0);
  EXPECT_TRUE(workloads_it::eventually([&] { return names_equal(true, why); }, 30s)) << why;
  // A namespace stays listed while it is terminating, so kubectl waits until it is really gone
  // before the absence is checked.
  ASSERT_EQ(kubectl()("delete namespace " + name + " --wait=true").status, 0);
  EXPECT_TRUE(workloads_it::eventually([&] { return names_equal(false, why); }, 60s)) << why;

  NotificationSession restricted({"--kubeconfig", env().kubeconfig_restricted()});
  ASSERT_TRUE(restricted.handshake());
  const auto refused_id = subscribe(restricted, R"({"kind":"namespaces","namespace":""})");
  const auto refused = restricted.wait_for(
      "watch.state",
      [&](const bj::value& p) { return text_is(p.at("watchId"), refused_id) && p.at("state") != "starting"; }, 30s);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->params.at("state"), "refused");
  // Acting as the restricted user, kubectl has to fail at the same request, which shows that the
  // cluster's own rules refuse it and not the engine.
  const auto kubectl_says = kubectl()("--as " + env().value("LUMAVANE_RESTRICTED_USER") + " get namespaces");
  EXPECT_NE(kubectl_says.status, 0);
  // Matches only the part of the server's message that does not contain the user's name.
  EXPECT_NE(std::string(refused->params.at("reason").as_string()).find("cannot list resource \"namespaces\""),
            std::string::npos)
      << bj::serialize(refused->params);
}

// An identity that may list services but not endpoints: services.list
// gives rows without counts, and so does the watch, which stays current.
TEST(LiveWatch, ServicesWhoseEndpointsMayNotBeListedFollowAsTheirList) {
  LUMAVANE_REQUIRE_CLUSTER();
  // This namespace is part of the environment and is not made here, so it may hold other services;
  // the rows are therefore filtered by name below.
  const auto ns = env().restricted_namespace();
  const std::string name = "live-it-restricted-svc";
  const auto service = [&](const char* label) {
    return R"({"apiVersion":"v1","kind":"Service","metadata":{"name":")" + name + R"(","labels":{"tick":")" + label +
           R"("}},"spec":{"ports":[{"port":80}]}})";
  };
  ASSERT_EQ(kubectl().apply(ns, service("1")).status, 0);
  NotificationSession engine({"--kubeconfig", env().kubeconfig_restricted()});
  ASSERT_TRUE(engine.handshake());
  const auto params = R"({"namespace":")" + ns + "\"}";
  const auto id = subscribe(engine, R"({"kind":"services","namespace":")" + ns + "\"}");
  const auto current = engine.wait_for(
      "watch.state", [&](const bj::value& p) { return names_watch(p, id) && member(p, "state") != "starting"; }, 30s);
  ASSERT_TRUE(current);
  // Being refused the endpoints must not count as a refusal of the services watch itself.
  EXPECT_EQ(current->params.at("state"), "current") << bj::serialize(current->params);
  const auto mine = [&](const bj::value& row) { return text_is(member(row, "name"), name); };
  const auto key = ns + "/" + name;
  // Label "1" repeats what is already applied and so checks the rows from the start; "2" is a real
  // change that has to arrive through the watch.
  for (const char* label : {"1", "2"}) {
    SCOPED_TRACE(label);
    ASSERT_EQ(kubectl().apply(ns, service(label)).status, 0);
    Rows watched;
    Rows listed;
    EXPECT_TRUE(workloads_it::eventually(
        [&] {
          watched = only(watched_rows(engine.notifications(), id), mine);
          listed = listed_rows(engine.call("services.list", params), mine);
          return watched.contains(key) && watched == listed &&
                 watched.at(key).find(std::string(R"("tick":")") + label) != std::string::npos;
        },
        30s))
        << (watched.contains(key) ? watched.at(key) : "none") << "\n"
        << (listed.contains(key) ? listed.at(key) : "none");
  }
  EXPECT_EQ(bj::parse(watched_rows(engine.notifications(), id).at(key)).at("status"), "Active");
  // The namespace outlives the test, so the service is removed by hand.
  kubectl()("delete -n " + ns + " service/" + name + " --wait=false");
}

TEST(LiveWatch, SubscriptionsShareOneWatchAndUnknownKindsAreRefused) {
  LUMAVANE_REQUIRE_CLUSTER();
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  const auto a = subscribe(engine, R"({"kind":"configmaps","namespace":"default"})");
  const auto b = subscribe(engine, R"({"kind":"configmaps","namespace":"default"})");
  // Equal ids show that the second subscription joined the first one's watch; the states below
  // confirm one watch with two subscribers.
  EXPECT_EQ(a, b);
  const auto states = engine.call("watch.states", "{}");
  const auto& watches = states.at("result").at("watches").as_array();
  ASSERT_EQ(watches.size(), 1u);
  EXPECT_EQ(watches[0].at("subscribers"), 2);
  // The kind is "pod", which is not one that can be subscribed to, so the reply must be an error
  // and not a watch id.
  const auto unknown = engine.call("watch.subscribe", R"({"kind":"pod","namespace":"default"})");
  ASSERT_TRUE(unknown.contains("error")) << bj::serialize(unknown);
  EXPECT_EQ(unknown.at("error").at("code"), -32602);
  EXPECT_TRUE(engine.call("watch.unsubscribe", R"({"watchId":")" + a + "\"}").contains("result"));
  // An id that matches no watch still gets a result, and it must not lower the count of the real
  // one: two subscribers less the one let go of leaves 1.
  EXPECT_TRUE(engine.call("watch.unsubscribe", R"({"watchId":"no such watch"})").contains("result"));
  const auto after = engine.call("watch.states", "{}");
  EXPECT_EQ(after.at("result").at("watches").at(0).at("subscribers"), 1);
}

}  // namespace
}  // namespace lumavane::live_it
