// Every method's params on the wire, in one table: each member a method
// cannot go without, each malformed namespace or name, a member of the
// wrong type and an unknown context are refused before any cluster call.
// The one context's server refuses connections, so a check that let bad
// params through would answer a cluster failure instead.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "action_handlers.hpp"
#include "cluster/live/live_watches.hpp"
#include "cluster_handlers.hpp"
#include "config_access_handlers.hpp"
#include "diagnostics/runner.hpp"
#include "live_handlers.hpp"
#include "networking_handlers.hpp"
#include "testing/methods_without_cluster.hpp"
#include "workload_handlers.hpp"

namespace lumavane::engine {
namespace {

namespace bj = boost::json;

// Fixture that puts every handler set the table covers on one server, so a row can name a method
// from any of them. The runner and the live watches are members, not locals of register_methods(),
// because they are passed to handlers that run later, when a test makes its calls.
class MethodParams : public testing::MethodsWithoutCluster {
 protected:
  std::string kubeconfig() override { return refusing_kubeconfig(); }
  // Builds live_ between the registrations because registerLiveHandlers() is given *live_, which
  // has to point at an object by then. An ASSERT that fails leaves this function at once, so the
  // steps after it do not run.
  void register_methods(ipc::Server& server, cluster::Manager& manager) override {
    registerClusterHandlers(server, manager, runner_);
    registerWorkloadHandlers(server, manager);
    registerActionHandlers(server, manager);
    ASSERT_TRUE(registerNetworkingHandlers(server, manager).ok());
    ASSERT_TRUE(registerConfigAccessHandlers(server, manager).ok());
    // The lookup captures the manager by reference, and the reachability pointer is taken from
    // that same manager, so the manager has to outlive the watches' work. Sharing the reachability
    // also lets the last test see whether a subscription recorded anything there.
    cluster::live::LiveDeps deps{ps_.executor(),
                                 [&manager](const std::string& c) { return manager.GetStreamClientForContext(c); },
                                 &manager.reachability(), nullptr, nullptr};
    live_ = std::make_unique<cluster::live::LiveWatches>(std::move(deps));
    registerLiveHandlers(server, manager, *live_);
  }
  // Stops the watches before the base teardown runs. They work on ps_.executor() and look their
  // clients up in the manager, which come from the base fixture, so the reverse order could leave
  // a watch running on something already taken down.
  void TearDown() override {
    live_->stop();
    MethodsWithoutCluster::TearDown();
  }

  // The error object of the reply, or the reply's result.
  bj::value answer(const std::string& method, const bj::object& params) {
    // call() takes its params as text and gives its reply as text, hence the round trip through
    // JSON. A reply that is not JSON makes bj::parse throw, which gtest reports as a failed test.
    return bj::parse(call(method, bj::serialize(params)));
  }

  diagnostics::Runner runner_;
  std::unique_ptr<cluster::live::LiveWatches> live_;
};

// One row of the table. The params must be a request the method accepts, because every bad request
// is made by changing a single member of them; that is what lets a refusal be put down to that
// member.
struct MethodCase {
  const char* method;
  const char* params;  // what the method takes
  // True for a method that refuses a member of the wrong type. Each member in params is then sent
  // once as [7]; for a row with false that step is skipped.
  bool strict;
  // Each of these is left out once and, but for replicas, sent once as an empty string. A member
  // that is in params and not here, such as remotePort of portforwards.start, is not tested for
  // being left out.
  std::vector<const char*> required;  // members it cannot go without
  // May hold members the method can do without: container of pods.logs is not in required, yet its
  // form has to be right when it is given.
  std::vector<const char*> checked;   // namespace and name members whose form is checked
  // False for portforwards.stop and watch.unsubscribe, whose params are just the id of something
  // already started; the context checks are skipped for them.
  bool names_context = true;
};

// clang-format off
const std::vector<MethodCase> kMethods = {
    {"pods.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"deployments.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"replicasets.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"statefulsets.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"daemonsets.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"jobs.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"cronjobs.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"pods.logs", R"({"namespace":"default","podName":"web","container":"app"})", true, {"namespace", "podName"}, {"namespace", "podName", "container"}},
    {"deployments.yaml", R"({"namespace":"default","deploymentName":"web"})", true, {"namespace", "deploymentName"}, {"namespace", "deploymentName"}},
    {"replicasets.yaml", R"({"namespace":"default","replicaSetName":"web"})", true, {"namespace", "replicaSetName"}, {"namespace", "replicaSetName"}},
    {"statefulsets.yaml", R"({"namespace":"default","statefulSetName":"web"})", true, {"namespace", "statefulSetName"}, {"namespace", "statefulSetName"}},
    {"daemonsets.yaml", R"({"namespace":"default","daemonSetName":"web"})", true, {"namespace", "daemonSetName"}, {"namespace", "daemonSetName"}},
    {"jobs.yaml", R"({"namespace":"default","jobName":"web"})", true, {"namespace", "jobName"}, {"namespace", "jobName"}},
    {"cronjobs.yaml", R"({"namespace":"default","cronJobName":"web"})", true, {"namespace", "cronJobName"}, {"namespace", "cronJobName"}},
    {"pods.yaml", R"({"namespace":"default","podName":"web"})", true, {"namespace", "podName"}, {"namespace", "podName"}},
    {"pods.events", R"({"namespace":"default","podName":"web"})", true, {"namespace", "podName"}, {"namespace", "podName"}},
    {"pods.delete", R"({"namespace":"default","podName":"web","gracePeriodSeconds":0})", true, {"namespace", "podName"}, {"namespace", "podName"}},
    {"pods.restart", R"({"namespace":"default","podName":"web"})", true, {"namespace", "podName"}, {"namespace", "podName"}},
    {"pods.exec", R"({"namespace":"default","podName":"web","container":"app","command":["ls"]})", true, {"namespace", "podName"}, {"namespace", "podName", "container"}},
    {"pods.launchDebugContainer", R"({"namespace":"default","podName":"web","targetContainer":"app"})", true, {"namespace", "podName"}, {"namespace", "podName", "targetContainer"}},
    {"deployments.restart", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"deployments.scale", R"({"namespace":"default","name":"web","replicas":2})", true, {"namespace", "name", "replicas"}, {"namespace", "name"}},
    {"deployments.delete", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"replicasets.scale", R"({"namespace":"default","name":"web","replicas":2})", true, {"namespace", "name", "replicas"}, {"namespace", "name"}},
    {"replicasets.delete", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"statefulsets.restart", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"statefulsets.scale", R"({"namespace":"default","name":"web","replicas":2})", true, {"namespace", "name", "replicas"}, {"namespace", "name"}},
    {"statefulsets.delete", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"daemonsets.restart", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"daemonsets.delete", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"jobs.delete", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"cronjobs.suspend", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"cronjobs.resume", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"cronjobs.delete", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"cronjobs.trigger", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"services.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"endpoints.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"ingresses.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"gatewayresources.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"networkpolicies.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"ingresses.apply", R"({"namespace":"default","yaml":"kind: Ingress"})", true, {"yaml"}, {"namespace"}},
    {"ingresses.delete", R"({"namespace":"default","name":"web"})", true, {"name"}, {"namespace", "name"}},
    {"gatewayresources.apply", R"({"namespace":"default","yaml":"kind: Gateway"})", true, {"yaml"}, {"namespace"}},
    {"gatewayresources.delete", R"({"namespace":"default","kind":"Gateway","name":"web"})", true, {"kind", "name"}, {"namespace", "name"}},
    {"networking.counts", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"networking.observability", R"({})", false, {}, {}},
    {"networking.diagnoseService", R"({"namespace":"default","serviceName":"web"})", true, {"namespace", "serviceName"}, {"namespace", "serviceName"}},
    {"portforwards.start", R"({"namespace":"default","targetKind":"service","targetName":"web","remotePort":80})", true, {"namespace", "targetName"}, {"namespace", "targetName"}},
    {"portforwards.stop", R"({"id":"pf-1"})", true, {"id"}, {}, false},
    {"cilium.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"cilium.hubbleFlows", R"({"namespace":"default","number":10})", true, {}, {"namespace"}},
    {"services.yaml", R"({"namespace":"default","serviceName":"web"})", true, {"namespace", "serviceName"}, {"namespace", "serviceName"}},
    {"endpoints.yaml", R"({"namespace":"default","endpointsName":"web"})", true, {"namespace", "endpointsName"}, {"namespace", "endpointsName"}},
    {"ingresses.yaml", R"({"namespace":"default","ingressName":"web"})", true, {"namespace", "ingressName"}, {"namespace", "ingressName"}},
    {"gatewayresources.yaml", R"({"namespace":"default","kind":"Gateway","name":"web"})", true, {"kind", "name"}, {"namespace", "name"}},
    {"networkpolicies.yaml", R"({"namespace":"default","networkPolicyName":"web"})", true, {"namespace", "networkPolicyName"}, {"namespace", "networkPolicyName"}},
    {"configmaps.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"configmaps.yaml", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"secrets.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"secrets.yaml", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"persistentvolumes.list", R"({})", false, {}, {}},
    {"persistentvolumes.yaml", R"({"name":"web"})", true, {"name"}, {"name"}},
    {"storageclasses.list", R"({})", false, {}, {}},
    {"storageclasses.yaml", R"({"name":"web"})", true, {"name"}, {"name"}},
    {"configmaps.editData", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"configmaps.apply", R"({"namespace":"default","name":"web","data":{}})", true, {"namespace", "name", "data"}, {"namespace", "name"}},
    {"secrets.reveal", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"secrets.apply", R"({"namespace":"default","name":"web","entries":[]})", true, {"namespace", "name", "entries"}, {"namespace", "name"}},
    {"serviceaccounts.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"serviceaccounts.yaml", R"({"namespace":"default","name":"web"})", true, {"namespace", "name"}, {"namespace", "name"}},
    {"rbac.list", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"rbac.yaml", R"({"namespace":"default","kind":"Role","name":"web"})", true, {"kind", "name"}, {"namespace", "name"}},
    {"crds.list", R"({})", false, {}, {}},
    {"crds.yaml", R"({"name":"widgets.example.com"})", true, {"name"}, {"name"}},
    {"crds.instances", R"({"group":"example.com","version":"v1","resource":"widgets","namespace":"default"})", true, {"group", "version", "resource"}, {"group", "version", "resource", "namespace"}},
    {"clusters.overview", R"({"namespace":"default"})", false, {}, {"namespace"}},
    {"clusters.diagnose", R"({})", false, {}, {}},
    {"clusters.connectionState", R"({})", false, {}, {}},
    {"watch.subscribe", R"({"kind":"configmaps","namespace":"default"})", true, {"kind"}, {"namespace"}},
    {"watch.unsubscribe", R"({"watchId":"w"})", true, {"watchId"}, {}, false},
};
// clang-format on

bj::object with(const char* params, const std::string& member, bj::value value) {
  // Parses the row's text afresh on each call, so a change made for one request cannot carry over
  // into the next.
  auto o = bj::parse(params).as_object();
  // Replaces the member or, when the row has none of that name, adds it. The context checks rely
  // on the second case, as no row holds a contextName.
  o[member] = std::move(value);
  return o;
}

// True only for the JSON-RPC code for invalid params. Cluster failures carry a string code such as
// "K8S_NOT_FOUND", and comparing a JSON string with a number gives false instead of throwing. The
// shape is checked first because a result may be no object or have no code, and at() would throw
// on it.
bool refused(const bj::value& a) {
  return a.is_object() && a.as_object().if_contains("code") && a.at("code") == -32602;
}

// Falls back to the whole reply as text when there is no message, so a failed check still prints
// what came back. The prefix and size checks below then run on that text too.
std::string message(const bj::value& a) {
  const auto* m = a.is_object() ? a.as_object().if_contains("message") : nullptr;
  return m && m->is_string() ? std::string(m->as_string()) : bj::serialize(a);
}

// Takes each row through the same steps: its params unchanged, then with required members missing
// or empty, checked members malformed, members of the wrong type, and a bad context. The checks
// are EXPECTs, so one failing row does not hide the rows after it, and the trace names the method.
TEST_F(MethodParams, BadParamsAreRefusedNamingTheirMemberBeforeAnyClusterCall) {
  // 1 << 20 is 1,048,576 characters. They are all the letter x, which is allowed in a name, so
  // only the length can get this value refused.
  const std::string huge(1 << 20, 'x');
  for (const auto& m : kMethods) {
    SCOPED_TRACE(m.method);
    // What the method takes is not refused: it reaches the cluster, which refuses the connection.
    const auto taken = answer(m.method, bj::parse(m.params).as_object());
    // The rest of the row leans on this: were the unchanged params refused already, the refusals
    // below would show nothing about the member that was changed.
    EXPECT_FALSE(refused(taken)) << message(taken);

    for (const char* member : m.required) {
      auto params = bj::parse(m.params).as_object();
      params.erase(member);
      const auto a = answer(m.method, params);
      EXPECT_TRUE(refused(a)) << member << ": " << message(a);
      // rfind with position 0 is a prefix test. With namespace removed, the text has to begin with
      // "namespace is required", so a message about another member does not pass.
      EXPECT_EQ(message(a).rfind(std::string(member) + " is required", 0), 0u) << message(a);
      // replicas is a number and has no empty text to try; the type check further down sends it
      // [7]. Only the refusal is checked here, not its words, because for data or entries, an
      // object and an array in the table, an empty string is a wrong type and not a blank name.
      if (std::string(member) != "replicas") {
        const auto empty = answer(m.method, with(m.params, member, ""));
        EXPECT_TRUE(refused(empty)) << member << " empty: " << message(empty);
      }
    }
    for (const char* member : m.checked) {
      // A slash would split a name into two segments of a URL path, and %2F is that slash
      // percent-encoded, so it has to be refused as it stands. The last value is well formed but
      // too long.
      for (const std::string& bad : {std::string("../x"), std::string("a/b"), std::string("a%2Fb"), huge}) {
        const auto a = answer(m.method, with(m.params, member, bj::string(bad)));
        // The value and the reply are both cut for the failure output, which could otherwise print
        // a megabyte for a single failed check.
        EXPECT_TRUE(refused(a)) << member << "=" << bad.substr(0, 8) << ": " << message(a).substr(0, 200);
        // The message opens with the member and the quoted value, as in: namespace "a/b" and so
        // on. This tells a refusal of the form from "namespace is required".
        EXPECT_EQ(message(a).rfind(std::string(member) + " \"", 0), 0u) << message(a).substr(0, 200);
        // The refusal carries an excerpt of the value, not the value.
        EXPECT_LT(message(a).size(), 2048u) << member;
      }
    }
    if (m.strict) {
      // Kept in a named object because the loop reads from it on every pass. Before C++23, a
      // temporary parsed in the loop header would be destroyed before the first pass.
      const auto taken_params = bj::parse(m.params).as_object();
      for (const auto& [member, value] : taken_params) {
        // The braces make the one-element array [7]. An array holding a number also tests members
        // that are arrays themselves: command takes ["ls"], so a check that stopped at "is an
        // array" would let [7] through.
        const auto a = answer(m.method, with(m.params, member, bj::array{7}));
        EXPECT_TRUE(refused(a)) << member << ": " << message(a);
        // Looks for the member anywhere in the text, as a type error may name it after other words
        // instead of at the start.
        EXPECT_NE(message(a).find(member), std::string::npos) << message(a);
      }
    }
    if (m.names_context) {
      // "nope" is well formed, so it passes the params checks and is turned down by the kubeconfig
      // lookup, with a different code. A cluster failure here would mean that the method went on
      // with some other context.
      const auto unknown = answer(m.method, with(m.params, "contextName", "nope"));
      EXPECT_EQ(unknown.at("code"), "K8S_NOT_FOUND") << message(unknown);
      EXPECT_NE(message(unknown).find("context 'nope' does not exist in kubeconfig"), std::string::npos)
          << message(unknown);
      // An overlong context is refused as bad params and not looked up, so the code differs from
      // that of "nope". The size limit keeps the name from being sent back whole. Length is the
      // one fault of form tried for a context.
      const auto long_name = answer(m.method, with(m.params, "contextName", bj::string(huge)));
      EXPECT_TRUE(refused(long_name)) << message(long_name).substr(0, 200);
      EXPECT_LT(message(long_name).size(), 2048u);
    }
  }
}

// Subscribing starts work that outlives the request, so a refusal must also leave nothing behind.
// The test sends only subscriptions that have to fail and then looks at the watches and at the
// manager's reachability.
TEST_F(MethodParams, ARefusedSubscriptionLeavesTheConnectionStateAlone) {
  // 8 x 1024 x 1024 characters, eight times the long value of the table test.
  const std::string huge(8388608, 'x');
  for (const std::string& ns : {std::string("../x"), std::string("a/b"), std::string("a%2Fb"), huge}) {
    const auto a = answer("watch.subscribe", with(R"({"kind":"pods"})", "namespace", bj::string(ns)));
    EXPECT_TRUE(refused(a)) << message(a).substr(0, 200);
  }
  for (const std::string& context : {std::string("nope"), huge}) {
    const auto a = answer("watch.subscribe", with(R"({"kind":"pods"})", "contextName", bj::string(context)));
    // Both codes are accepted because the two values fail at different points: "nope" is not found
    // in the kubeconfig, while the long one is refused for its length.
    EXPECT_TRUE(a.at("code") == -32602 || a.at("code") == "K8S_NOT_FOUND") << message(a).substr(0, 200);
  }
  // Read after all the refusals, so one stray entry from any of them fails the test. "ctx" is the
  // context the kubeconfig holds; "nope" is checked as well because a made-up name must not gain a
  // state merely by being asked for.
  EXPECT_TRUE(live_->statuses().empty());
  EXPECT_FALSE(manager_->reachability().state("ctx").has_value());
  EXPECT_FALSE(manager_->reachability().state("nope").has_value());
}

}  // namespace
}  // namespace lumavane::engine
