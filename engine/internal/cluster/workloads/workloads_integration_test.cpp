// Workload methods through the real engine against the local test cluster,
// where the controller-manager, the scheduler and KWOK make the effects of
// an action real. Every test works in a Kubernetes namespace of its own.

#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "support/severable_relay.hpp"
#include "testing/changing_proxy.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// The manifest is JSON, which kubectl apply takes like YAML. The name doubles as the app label in
// the selector and in the template, which the API server requires to match, so tests find the pods
// by app=name. It is pasted in unescaped and must need no JSON escaping.
std::string deployment(const std::string& name, int replicas) {
  return R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":")" + name + R"("},"spec":{"replicas":)" +
         std::to_string(replicas) + R"(,"selector":{"matchLabels":{"app":")" + name +
         R"("}},"template":{"metadata":{"labels":{"app":")" + name +
         R"("}},"spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}}}})";
}

// The name also fills serviceName. The tests create no such service, and the API server does not
// ask for one to exist.
std::string stateful_set(const std::string& name, int replicas) {
  return R"({"apiVersion":"apps/v1","kind":"StatefulSet","metadata":{"name":")" + name + R"("},"spec":{"replicas":)" +
         std::to_string(replicas) + R"(,"serviceName":")" + name + R"(","selector":{"matchLabels":{"app":")" + name +
         R"("}},"template":{"metadata":{"labels":{"app":")" + name +
         R"("}},"spec":{"containers":[{"name":"app","image":"registry.example/db:1"}]}}}})";
}

// There is no replica count: a daemon set runs a pod on each node that fits, so the number of pods
// depends on the cluster.
std::string daemon_set(const std::string& name) {
  return R"({"apiVersion":"apps/v1","kind":"DaemonSet","metadata":{"name":")" + name +
         R"("},"spec":{"selector":{"matchLabels":{"app":")" + name +
         R"("}},"template":{"metadata":{"labels":{"app":")" + name +
         R"("}},"spec":{"containers":[{"name":"agent","image":"registry.example/agent:1"}]}}}})";
}

// A replica set with no deployment above it, so no other controller puts back a count that a test
// changes.
std::string replica_set(const std::string& name, int replicas) {
  return R"({"apiVersion":"apps/v1","kind":"ReplicaSet","metadata":{"name":")" + name + R"("},"spec":{"replicas":)" +
         std::to_string(replicas) + R"(,"selector":{"matchLabels":{"app":")" + name +
         R"("}},"template":{"metadata":{"labels":{"app":")" + name +
         R"("}},"spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}}}})";
}

// The schedule comes up once a year, at midnight on the first of January, so a job seen in a test
// comes from a trigger. The cron job's own label differs from the label and annotation in
// jobTemplate, which lets a test tell which of them a triggered job took over.
std::string cron_job(const std::string& name, bool suspend) {
  return R"({"apiVersion":"batch/v1","kind":"CronJob","metadata":{"name":")" + name +
         R"(","labels":{"own":"cron"}},"spec":{"schedule":"0 0 1 1 *","suspend":)" + (suspend ? "true" : "false") +
         R"(,"jobTemplate":{"metadata":{"labels":{"team":"ops"},"annotations":{"note":"manual run"}},"spec":{
         "backoffLimit":1,"template":{"spec":{"restartPolicy":"Never","containers":[{"name":"run",
         "image":"registry.example/backup:1"}]}}}}}})";
}

// restartPolicy has to be given, because a job does not accept the pod default, Always. The tests
// find the pod by the job-name label, which the job controller adds.
std::string job(const std::string& name) {
  return R"({"apiVersion":"batch/v1","kind":"Job","metadata":{"name":")" + name +
         R"("},"spec":{"template":{"spec":{"restartPolicy":"Never","containers":[{"name":"run",
         "image":"registry.example/migrate:1"}]}}}})";
}

// {"contextName":"","namespace":ns,"name":name} plus `extra` members.
std::string action(const std::string& ns, const std::string& name, const std::string& extra = "") {
  // With "replicas":3 as extra this gives {"namespace":"ns","name":"web","replicas":3}. A test
  // that needs a contextName passes it in extra, as the overview test does.
  return R"({"namespace":")" + ns + R"(","name":")" + name + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

// Counts the pods that run and are not being deleted. A failed read gives the largest size_t,
// which equals no count a test waits for, so a poll goes on instead of taking the failure for zero
// pods.
std::size_t running_pods(const Kubectl& kubectl, const std::string& ns, const std::string& selector) {
  auto pods = kubectl.get(ns, "pods -l " + shell_quote(selector) + " --field-selector=status.phase=Running");
  if (pods.is_null()) return static_cast<std::size_t>(-1);
  std::size_t live = 0;
  for (const auto& p : pods.at("items").as_array()) {
    // A pod being deleted can keep the phase Running until it is gone, so the field selector alone
    // would still count it after a scale down.
    if (!p.at("metadata").as_object().contains("deletionTimestamp")) ++live;
  }
  return live;
}

// Counts pods in every phase, terminating ones too, so zero means they are gone and not merely
// stopped. A failed read gives the largest size_t here as well, never zero.
std::size_t pod_count(const Kubectl& kubectl, const std::string& ns, const std::string& selector) {
  auto pods = kubectl.get(ns, "pods -l " + shell_quote(selector));
  return pods.is_null() ? static_cast<std::size_t>(-1) : pods.at("items").as_array().size();
}

// A string member's text; "" for any other value.
std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

// The pointer aims into list and holds only until list is changed or destroyed. Items that are
// null, as pods.list sends for an empty namespace, give nullptr.
const bj::value* row_named(const bj::value& list, const std::string& name) {
  const auto& items = list.at("items");
  if (!items.is_array()) return nullptr;
  for (const auto& row : items.as_array()) {
    if (text(row.at("name")) == name) return &row;
  }
  return nullptr;
}

// Reads the pod template's annotations, not those of the object itself, because a restart is a
// change of the template. A template without annotations, or without this key, gives an empty
// string.
bj::string annotation(const bj::value& obj, const char* key) {
  const auto* a = obj.at("spec").at("template").at("metadata").as_object().if_contains("annotations");
  const auto* v = a ? a->as_object().if_contains(key) : nullptr;
  return v ? v->as_string() : bj::string();
}

// Whole seconds and a closing Z, with no fraction or offset. Stamps of this fixed width sort as
// text in time order, which the rollout test relies on.
const std::regex kUtcStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");

// The engine's kubeconfig names the changing proxy in front of the API server.
std::string proxy_kubeconfig(unsigned short port) {
  // The process id keeps test processes running side by side apart. Within one process each call
  // overwrites the file, so an engine must be started on it before the next proxy's port is
  // written.
  auto path = std::filesystem::temp_directory_path() / ("lumavane-wl-proxy-" + std::to_string(::getpid()) + ".yaml");
  // The user has no credentials and the address is plain http, because the admin certificate and
  // key are given to the proxy through admin_upstream. The temporary stream closes at the end of
  // the statement, so the file is complete when its path is returned.
  std::ofstream(path) << "apiVersion: v1\nkind: Config\nclusters:\n- name: proxy\n  cluster:\n    server: "
                         "http://127.0.0.1:"
                      << port
                      << "\nusers:\n- name: nobody\n  user: {}\ncontexts:\n- name: proxy\n  context:\n    cluster: "
                         "proxy\n    user: nobody\ncurrent-context: proxy\n";
  return path.string();
}

UpstreamConfig admin_upstream() {
  auto server = env().server();
  return {"127.0.0.1", server.substr(server.rfind(':') + 1), env().ca_file(), env().value("LUMAVANE_ADMIN_CERT_FILE"),
          env().value("LUMAVANE_ADMIN_KEY_FILE")};
}

class Workloads : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  // TestNamespace keeps a reference to this object. That holds because a namespace is a local of
  // the test body, and the fixture is destroyed after the body has ended.
  std::unique_ptr<Kubectl> kubectl_;
};

// Each reply gives the new count at once while the pods follow through the controllers, so a scale
// is checked twice: the exact reply first, then the pods by polling. Zero is a valid count and is
// tried last, before the counts that must be refused.
TEST_F(Workloads, ScalingChangesTheRunningPods) {
  TestNamespace ns(kubectl(), "wl-it-scale");
  ASSERT_EQ(kubectl().apply(ns.name(), deployment("web", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), stateful_set("db", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), replica_set("plain", 1)).status, 0);
  // One pod runs first, so the three pods seen later come from the scale.
  ASSERT_TRUE(eventually([&] { return running_pods(kubectl(), ns.name(), "app=web") == 1; }));
  // Locals are destroyed in reverse order, so the engine is closed and its exit status checked
  // before the namespace is deleted.
  EngineSession engine(env().kubeconfig_admin());

  EXPECT_EQ(bj::serialize(engine.result("deployments.scale", action(ns.name(), "web", R"("replicas":3)"))),
            R"({"success":true,"name":"web","replicas":3})");
  EXPECT_TRUE(eventually([&] { return running_pods(kubectl(), ns.name(), "app=web") == 3; }));
  EXPECT_EQ(bj::serialize(engine.result("statefulsets.scale", action(ns.name(), "db", R"("replicas":2)"))),
            R"({"success":true,"name":"db","replicas":2})");
  EXPECT_TRUE(eventually([&] { return running_pods(kubectl(), ns.name(), "app=db") == 2; }));
  EXPECT_EQ(bj::serialize(engine.result("replicasets.scale", action(ns.name(), "plain", R"("replicas":2)"))),
            R"({"success":true,"name":"plain","replicas":2})");
  EXPECT_TRUE(eventually([&] { return running_pods(kubectl(), ns.name(), "app=plain") == 2; }));

  engine.result("deployments.scale", action(ns.name(), "web", R"("replicas":0)"));
  // Uses pod_count, so a pod that is still terminating keeps the poll going.
  EXPECT_TRUE(eventually([&] { return pod_count(kubectl(), ns.name(), "app=web") == 0; }));
  // Kept outside the lambda so that the last reply can be printed when the poll gives up.
  bj::value list;
  EXPECT_TRUE(eventually([&] {
    list = engine.result("deployments.list", R"({"namespace":")" + ns.name() + R"("})");
    const auto* row = row_named(list, "web");
    // Scaled down at once; the ready count follows the controller.
    return row && row->at("status") == "Scaled Down" && row->at("ready") == "0/0";
  })) << bj::serialize(list);

  // Bad counts never reach the cluster.
  for (const char* extra : {R"("replicas":-1)", R"("replicas":null)", ""}) {
    // An empty extra leaves the member out, so a negative, a null and an absent count all give the
    // same text. That text is neither of the two in async_WorkloadAction, so the count is refused
    // before the action runs.
    auto e = engine.error("deployments.scale", action(ns.name(), "web", extra));
    EXPECT_EQ(bj::serialize(e), R"({"code":-32602,"message":"replicas is required: a count of zero or more"})")
        << extra;
  }
  // 4294967296 is 2 to the power 32. Cut to 32 bits it would become 0, a valid count, so it has to
  // be refused and not shortened. Of the message only the prefix is checked.
  auto too_big = engine.error("deployments.scale", action(ns.name(), "web", R"("replicas":4294967296)"));
  EXPECT_EQ(too_big.at("code"), -32602);
  EXPECT_EQ(too_big.at("message").as_string().find("Invalid params: "), 0u) << too_big;
  // Still the zero of the last accepted scale.
  EXPECT_EQ(kubectl().get(ns.name(), "deployment web").at("spec").at("replicas"), 0);
}

// A restart writes one annotation into the pod template, and the new replica set is the deployment
// controller's answer to that. The stamp is therefore read right after the call, while the replica
// sets are polled for. The calls at the end cover verbs a kind does not take and params that do
// not fit.
TEST_F(Workloads, RestartRollsANewReplicaSet) {
  TestNamespace ns(kubectl(), "wl-it-restart");
  ASSERT_EQ(kubectl().apply(ns.name(), deployment("web", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), stateful_set("db", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), daemon_set("agent")).status, 0);
  // The first replica set must exist before the restart. Otherwise the controller could meet the
  // template already stamped and create one set where two are expected.
  ASSERT_TRUE(eventually([&] { return kubectl().get(ns.name(), "replicasets").at("items").as_array().size() == 1; }));
  EngineSession engine(env().kubeconfig_admin());

  EXPECT_EQ(bj::serialize(engine.result("deployments.restart", action(ns.name(), "web"))),
            R"({"success":true,"name":"web"})");
  auto stamped = annotation(kubectl().get(ns.name(), "deployment web"), "kubectl.kubernetes.io/restartedAt");
  EXPECT_TRUE(std::regex_match(stamped.c_str(), kUtcStamp)) << stamped;
  ASSERT_TRUE(eventually([&] {
    auto list = engine.result("replicasets.list", R"({"namespace":")" + ns.name() + R"("})");
    std::size_t owned = 0;
    // contains gives a bool, so each row with an owner adds 1.
    for (const auto& row : list.at("items").as_array()) owned += row.as_object().contains("ownerDeployment");
    // The old replica set stays as rollout history, scaled down, so a finished restart shows two
    // rows and both belong to the deployment.
    return list.at("totalCount") == 2 && owned == 2;
  }));

  // A template without annotations gets them; a later restart replaces the stamp.
  EXPECT_EQ(annotation(kubectl().get(ns.name(), "statefulset db"), "kubectl.kubernetes.io/restartedAt"), "");
  engine.result("statefulsets.restart", action(ns.name(), "db"));
  auto first = annotation(kubectl().get(ns.name(), "statefulset db"), "kubectl.kubernetes.io/restartedAt");
  EXPECT_TRUE(std::regex_match(first.c_str(), kUtcStamp)) << first;
  // Stamps hold whole seconds, so two restarts within the same second would write the same text. A
  // pause of 1100 ms puts the second one into a later second.
  std::this_thread::sleep_for(1100ms);
  engine.result("statefulsets.restart", action(ns.name(), "db"));
  auto second = annotation(kubectl().get(ns.name(), "statefulset db"), "kubectl.kubernetes.io/restartedAt");
  EXPECT_NE(first, second);

  engine.result("daemonsets.restart", action(ns.name(), "agent"));
  EXPECT_TRUE(std::regex_match(
      annotation(kubectl().get(ns.name(), "daemonset agent"), "kubectl.kubernetes.io/restartedAt").c_str(), kUtcStamp));

  // Replica sets have no restart, daemon sets no scale.
  EXPECT_EQ(engine.error("replicasets.restart", action(ns.name(), "x")).at("code"), -32601);
  // -32601 is JSON-RPC's "method not found". Methods are registered from the verbs of each kind,
  // so a verb that is not taken has no method, and the error does not depend on the object
  // existing.
  EXPECT_EQ(engine.error("daemonsets.scale", action(ns.name(), "agent", R"("replicas":1)")).at("code"), -32601);
  // With an empty text, call leaves params out of the request altogether, and that fails as
  // invalid params.
  EXPECT_EQ(bj::serialize(engine.error("daemonsets.restart", "")).find(R"({"code":-32602,"message":"Invalid params: )"),
            0u);
  // An empty object and null get further than absent params: they stop at the first required
  // field. Namespace is asked for before name, as the call after the loop shows.
  for (const char* params : {"{}", "null"}) {
    EXPECT_EQ(bj::serialize(engine.error("daemonsets.restart", params)),
              R"({"code":-32602,"message":"namespace is required"})");
  }
  EXPECT_EQ(bj::serialize(engine.error("daemonsets.restart", R"({"namespace":"default"})")),
            R"({"code":-32602,"message":"name is required"})");
}

// Follows a manual run from the reply to the Job in the cluster, then to its pod and to the
// engine's own job list. The job's name is made for each run, so everything after the call goes by
// the jobName in the reply.
TEST_F(Workloads, TriggeredCronJobRunsAJobOwnedByIt) {
  TestNamespace ns(kubectl(), "wl-it-trigger");
  // Created suspended, so the schedule cannot start a run next to the triggered one.
  ASSERT_EQ(kubectl().apply(ns.name(), cron_job("backup", true)).status, 0);
  EngineSession engine(env().kubeconfig_admin());

  auto r = engine.result("cronjobs.trigger", action(ns.name(), "backup"));
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r.at("success"), true);
  EXPECT_EQ(r.at("name"), "backup");
  const std::string job_name(r.at("jobName").as_string());
  // regex_match wants the whole name to fit, so exactly ten digits follow the fixed part.
  EXPECT_TRUE(std::regex_match(job_name, std::regex(R"(backup-manual-\d{10})"))) << job_name;

  auto cj = kubectl().get(ns.name(), "cronjob backup");
  auto created = kubectl().get(ns.name(), "job " + job_name);
  ASSERT_FALSE(created.is_null());
  const auto& meta = created.at("metadata");
  const auto& owner = meta.at("ownerReferences").at(0);
  EXPECT_EQ(meta.at("ownerReferences").as_array().size(), 1u);
  EXPECT_EQ(owner.at("kind"), "CronJob");
  EXPECT_EQ(owner.at("name"), "backup");
  // Kubernetes ties an owner by uid, not by name. With a uid that matches no living cron job, the
  // garbage collector would remove the new job.
  EXPECT_EQ(owner.at("uid"), cj.at("metadata").at("uid"));
  EXPECT_EQ(owner.at("controller"), true);
  // The same mark that kubectl create job --from leaves on a job.
  EXPECT_EQ(meta.at("annotations").at("cronjob.kubernetes.io/instantiate"), "manual");
  // Labels and annotations come from jobTemplate. The cron job's own label, own=cron, must not
  // come along.
  EXPECT_EQ(meta.at("annotations").at("note"), "manual run");
  EXPECT_EQ(meta.at("labels").at("team"), "ops");
  EXPECT_FALSE(meta.at("labels").as_object().contains("own"));

  // Its pod runs and completes, and the job row shows whose it is.
  EXPECT_TRUE(eventually([&] {
    auto pods = kubectl().get(ns.name(), "pods -l job-name=" + job_name);
    // An empty list means "not yet": the controller creates the pod some time after the job
    // exists.
    if (pods.is_null() || pods.at("items").as_array().empty()) return false;
    return pods.at("items").at(0).at("status").at("phase") == "Succeeded";
  }));
  // row points into list, so both live outside the lambda. Each round replaces list and looks the
  // row up again, which leaves row valid for the checks after the poll.
  const bj::value* row = nullptr;
  bj::value list;
  EXPECT_TRUE(eventually([&] {
    list = engine.result("jobs.list", R"({"namespace":")" + ns.name() + R"("})");
    row = row_named(list, job_name);
    return row && row->at("status") == "Complete";
  }));
  // Ends the test here if the job never showed up, because the next lines dereference row.
  ASSERT_TRUE(row) << bj::serialize(list);
  EXPECT_EQ(row->at("ownerCronJob"), "backup");
  EXPECT_EQ(row->at("completions"), "1/1");

  // The trigger reads the cron job first, so an unknown name fails at that read. The message keeps
  // the API server's text at its end, behind one prefix for the method and one for the step that
  // failed.
  auto missing = engine.error("cronjobs.trigger", action(ns.name(), "nope"));
  EXPECT_EQ(missing.at("code"), "K8S_NOT_FOUND");
  EXPECT_EQ(missing.at("message"),
            R"(Failed to trigger cronjob: failed to get cronjob nope: cronjobs.batch "nope" not found)");
}

// Both verbs set spec.suspend to a fixed value and do not flip it, so a second suspend leaves it
// true.
TEST_F(Workloads, SuspendAndResumeWriteSpecSuspend) {
  TestNamespace ns(kubectl(), "wl-it-suspend");
  ASSERT_EQ(kubectl().apply(ns.name(), cron_job("nightly", false)).status, 0);
  EngineSession engine(env().kubeconfig_admin());
  // Reads the object through kubectl on each call, so the engine's reply is checked against the
  // cluster and not against the engine's own view.
  auto suspended = [&] { return kubectl().get(ns.name(), "cronjob nightly").at("spec").at("suspend"); };

  EXPECT_EQ(bj::serialize(engine.result("cronjobs.suspend", action(ns.name(), "nightly"))),
            R"({"success":true,"name":"nightly","suspend":true})");
  EXPECT_EQ(suspended(), true);
  {
    // Suspending again still writes (the API server keeps its version for
    // an unchanged object, so the proxy counts the patch).
    ChangingProxy proxy(admin_upstream(), [] {});
    // A second engine is needed because the kubeconfig is given at start. It is declared after the
    // proxy and so ends before the proxy it talks to.
    EngineSession again(proxy_kubeconfig(proxy.port()));
    EXPECT_EQ(bj::serialize(again.result("cronjobs.suspend", action(ns.name(), "nightly"))),
              R"({"success":true,"name":"nightly","suspend":true})");
    // One patch and no put: the flag is written by itself, not by sending the whole object back.
    EXPECT_EQ(proxy.patches_seen(), 1);
    EXPECT_EQ(proxy.puts_seen(), 0);
  }
  EXPECT_EQ(suspended(), true);
  auto list = engine.result("cronjobs.list", R"({"namespace":")" + ns.name() + R"("})");
  ASSERT_TRUE(row_named(list, "nightly"));
  EXPECT_EQ(row_named(list, "nightly")->at("status"), "Suspended");

  EXPECT_EQ(bj::serialize(engine.result("cronjobs.resume", action(ns.name(), "nightly"))),
            R"({"success":true,"name":"nightly","suspend":false})");
  EXPECT_EQ(suspended(), false);
  list = engine.result("cronjobs.list", R"({"namespace":")" + ns.name() + R"("})");
  EXPECT_EQ(row_named(list, "nightly")->at("status"), "Idle");
  EXPECT_EQ(bj::serialize(engine.error("cronjobs.resume", action(ns.name(), ""))),
            R"({"code":-32602,"message":"name is required"})");
}

// Deletes one object of each of the six kinds. The reply tells only that the delete was accepted,
// so each object is then polled for until it is gone.
TEST_F(Workloads, DeletesRemoveTheObjectsAndAJobsPods) {
  TestNamespace ns(kubectl(), "wl-it-delete");
  ASSERT_EQ(kubectl().apply(ns.name(), deployment("web", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), stateful_set("db", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), daemon_set("agent")).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), replica_set("plain", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), cron_job("nightly", true)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), job("migrate")).status, 0);
  // The job's pod must exist before the delete, or the check for zero pods at the end would prove
  // nothing.
  ASSERT_TRUE(eventually([&] { return pod_count(kubectl(), ns.name(), "job-name=migrate") == 1; }));
  EngineSession engine(env().kubeconfig_admin());

  // The method starts with the plural resource, while kind is the singular word handed to kubectl
  // get.
  const struct {
    const char* method;
    const char* name;
    const char* kind;
  } deletes[] = {
      {"deployments.delete", "web", "deployment"}, {"statefulsets.delete", "db", "statefulset"},
      {"daemonsets.delete", "agent", "daemonset"}, {"replicasets.delete", "plain", "replicaset"},
      {"cronjobs.delete", "nightly", "cronjob"},   {"jobs.delete", "migrate", "job"},
  };
  for (const auto& d : deletes) {
    EXPECT_EQ(bj::serialize(engine.result(d.method, action(ns.name(), d.name))),
              std::string(R"({"success":true,"name":")") + d.name + R"("})")
        << d.method;
    // get gives null when kubectl cannot read the object, which is how a deleted one shows.
    EXPECT_TRUE(eventually([&] { return kubectl().get(ns.name(), std::string(d.kind) + " " + d.name).is_null(); }))
        << d.method;
  }
  // Deleted in the background, the job takes its pod along.
  EXPECT_TRUE(eventually([&] { return pod_count(kubectl(), ns.name(), "job-name=migrate") == 0; }));

  // The loop has deleted web already, so a second delete is the not-found case. The server names
  // the object by resource and group, as deployments.apps.
  auto missing = engine.error("deployments.delete", action(ns.name(), "web"));
  EXPECT_EQ(
      bj::serialize(missing),
      R"({"code":"K8S_NOT_FOUND","message":"Failed to delete deployment: failed to delete deployment web: deployments.apps \"web\" not found"})");
}

// The object changes just before the engine's write: the write still
// lands, next to the other change, in one request.
TEST_F(Workloads, ConcurrentChangeBeforeTheWriteIsKept) {
  TestNamespace ns(kubectl(), "wl-it-conflict");
  ASSERT_EQ(kubectl().apply(ns.name(), deployment("web", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), stateful_set("db", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), daemon_set("agent")).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), cron_job("nightly", false)).status, 0);
  // The manifests start with one replica, so a 4 can only come from the engine's scale.
  const auto replicas = [](const bj::value& o) { return o.at("spec").at("replicas") == 4; };
  const auto restarted = [](const bj::value& o) {
    return std::regex_match(annotation(o, "kubectl.kubernetes.io/restartedAt").c_str(), kUtcStamp);
  };
  const auto suspended = [](const bj::value& o) { return o.at("spec").at("suspend") == true; };
  const struct {
    const char* method;
    std::string params;
    std::string object;
    std::function<bool(const bj::value&)> effect;
  } cases[] = {
      {"deployments.scale", action(ns.name(), "web", R"("replicas":4)"), "deployment web", replicas},
      {"deployments.restart", action(ns.name(), "web"), "deployment web", restarted},
      {"statefulsets.scale", action(ns.name(), "db", R"("replicas":4)"), "statefulset db", replicas},
      {"statefulsets.restart", action(ns.name(), "db"), "statefulset db", restarted},
      {"daemonsets.restart", action(ns.name(), "agent"), "daemonset agent", restarted},
      {"cronjobs.suspend", action(ns.name(), "nightly"), "cronjob nightly", suspended},
  };
  for (const auto& c : cases) {
    int bumps = 0;
    // The annotation gives the object a new resourceVersion just ahead of the engine's write. A
    // write tied to the version before it would be refused with a conflict.
    ChangingProxy proxy(admin_upstream(), [&] {
      ++bumps;
      // This goes straight to the API server, so the proxy does not count it. The deployment and
      // the stateful set each come up in two cases, and without --overwrite kubectl would refuse
      // to replace the first case's value. The method name as value shows which case wrote it.
      kubectl()("annotate -n " + ns.name() + " " + c.object + " lumavane.test/bump=" + c.method + " --overwrite");
    });
    {
      // The inner block ends the engine before the counters are read, so no late write can be
      // missed.
      EngineSession engine(proxy_kubeconfig(proxy.port()));
      auto r = engine.result(c.method, c.params);
      EXPECT_EQ(r.at("success"), true) << c.method << " " << r;
    }
    // One bump and one write in all: a retry after a conflict would show as a second write.
    EXPECT_EQ(bumps, 1) << c.method;
    EXPECT_EQ(proxy.patches_seen() + proxy.puts_seen(), 1) << c.method;
    auto now = kubectl().get(ns.name(), c.object);
    EXPECT_TRUE(c.effect(now)) << c.method << " " << now;
    EXPECT_EQ(now.at("metadata").at("annotations").at("lumavane.test/bump"), c.method) << c.method;
  }
}

// A deployment in the middle of a rollout, its controller and KWOK writing
// it and its replica sets all the while, takes scale after restart after
// scale without one conflict reaching the caller, as kubectl does.
TEST_F(Workloads, ScaleAndRestartDuringARolloutNeverConflict) {
  TestNamespace ns(kubectl(), "wl-it-busy");
  ASSERT_EQ(kubectl().apply(ns.name(), deployment("web", 3)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), stateful_set("db", 2)).status, 0);
  // All three pods run before the image changes, so the rollout has running pods to replace.
  ASSERT_TRUE(eventually([&] { return running_pods(kubectl(), ns.name(), "app=web") == 3; }));
  // A new image starts a rollout that the calls below keep going.
  ASSERT_EQ(kubectl()("set image -n " + ns.name() + " deployment/web app=registry.example/app:2").status, 0);
  EngineSession engine(env().kubeconfig_admin());

  int conflicts = 0;
  std::string failures;
  const struct {
    const char* kind;
    const char* object;
    const char* name;
  } targets[] = {{"deployments", "deployment", "web"}, {"statefulsets", "statefulset", "db"}};
  for (const auto& t : targets) {
    // Starts over for each target, since each object carries a stamp of its own.
    std::string last_stamp;
    for (int i = 0; i < 20; ++i) {
      // Runs through 2, 3, 4, 5 and begins again at 2, so each scale in the loop asks for another
      // count than the one before it.
      const int replicas = 2 + i % 4;
      // Uses call, not result, so that an error is collected below instead of being reported on
      // the spot.
      auto scaled = engine.call(std::string(t.kind) + ".scale",
                                action(ns.name(), t.name, "\"replicas\":" + std::to_string(replicas)));
      auto restarted = engine.call(std::string(t.kind) + ".restart", action(ns.name(), t.name));
      for (const auto* answer : {&scaled, &restarted}) {
        if (!answer->contains("error")) continue;
        const auto& e = answer->at("error");
        // The comparison adds 0 or 1. Conflicts are counted apart, while the text of every error,
        // conflict or not, goes into failures.
        conflicts += e.at("code") == "K8S_CONFLICT";
        failures += bj::serialize(e) + "\n";
      }
      // Both effects are in the object right after the calls.
      auto now = kubectl().get(ns.name(), std::string(t.object) + " " + t.name);
      EXPECT_EQ(now.at("spec").at("replicas"), replicas) << t.object << " call " << i;
      auto stamp = std::string(annotation(now, "kubectl.kubernetes.io/restartedAt"));
      EXPECT_TRUE(std::regex_match(stamp, kUtcStamp)) << t.object << " call " << i << ": " << stamp;
      // Equal stamps are allowed, because two rounds can fall into the same second. A smaller one
      // would mean that a restart wrote an older time.
      EXPECT_GE(stamp, last_stamp) << t.object << " call " << i;
      last_stamp = stamp;
    }
  }
  std::cout << "conflicts reaching the caller: " << conflicts << "\n";
  EXPECT_EQ(conflicts, 0);
  // Comparing the collected text instead of a count makes a failing test print each error.
  EXPECT_EQ(failures, "");
}

// The admin's kubectl creates the deployment, and the engine runs on the restricted user's
// kubeconfig. The texts are compared closely because the API server's refusal has to come through
// whole behind the engine's own prefixes.
TEST_F(Workloads, RestrictedUserGetsTheForbiddenTexts) {
  // The namespace comes from the cluster environment, together with the restricted user. No
  // TestNamespace is made for it, so the test deletes its one deployment itself at the end.
  const auto ns = env().restricted_namespace();
  const std::string user = env().value("LUMAVANE_RESTRICTED_USER");
  ASSERT_EQ(kubectl().apply(ns, deployment("wl-it-guarded", 1)).status, 0);
  EngineSession engine(env().kubeconfig_restricted());

  // Reads it may do.
  auto list = engine.result("deployments.list", R"({"namespace":")" + ns + R"("})");
  EXPECT_TRUE(row_named(list, "wl-it-guarded")) << bj::serialize(list);

  auto jobs = engine.error("jobs.list", R"({"namespace":")" + ns + R"("})");
  EXPECT_EQ(
      bj::serialize(jobs),
      R"({"code":"K8S_FORBIDDEN","message":"Failed to list jobs: failed to list jobs: jobs.batch is forbidden: User \")" +
          user + R"(\" cannot list resource \"jobs\" in API group \"batch\" in the namespace \")" + ns + R"(\""})");
  // Listing all namespaces is a single request at cluster scope, so the refusal ends in "at the
  // cluster scope" and names no namespace. The API group is empty because pods belong to the core
  // group.
  auto pods = engine.error("pods.list", R"({"namespace":"all"})");
  EXPECT_EQ(pods.at("code"), "K8S_FORBIDDEN");
  EXPECT_EQ(text(pods.at("message")), "Failed to list pods: failed to list pods: pods is forbidden: User \"" + user +
                                          "\" cannot list resource \"pods\" in API group \"\" at the cluster scope");
  // The refusal names the verb patch and the resource deployments/scale, which shows that a scale
  // goes through the sub-resource. A user needs the right to patch that, apart from any right on
  // deployments.
  auto scale = engine.error("deployments.scale", action(ns, "wl-it-guarded", R"("replicas":2)"));
  EXPECT_EQ(scale.at("code"), "K8S_FORBIDDEN");
  EXPECT_EQ(text(scale.at("message")),
            "Failed to scale deployment: failed to scale deployment wl-it-guarded: "
            "deployments.apps \"wl-it-guarded\" is forbidden: User \"" +
                user +
                "\" cannot patch resource \"deployments/scale\" in API group \"apps\" in the "
                "namespace \"" +
                ns + "\"");
  auto yaml = engine.error("jobs.yaml", R"({"namespace":")" + ns + R"(","jobName":"x"})");
  EXPECT_EQ(yaml.at("code"), "K8S_FORBIDDEN");
  EXPECT_EQ(yaml.at("message").as_string().find("Failed to get job YAML: failed to get job x: jobs.batch \"x\" is "
                                                "forbidden: User"),
            0u)
      << yaml;
  // A refused event list is the refusal, in the words kubectl shows for the
  // same list as the same user, never an empty list.
  auto events = engine.error("pods.events", R"({"namespace":"default","podName":"x"})");
  EXPECT_EQ(events.at("code"), "K8S_FORBIDDEN");
  // kubectl makes the same list as the same user, and its output supplies the expected words, so
  // the server's text need not be repeated here.
  const auto refused =
      Kubectl(env().kubeconfig_restricted())("get events -n default --field-selector involvedObject.name=x");
  const std::string prefix = "Error from server (Forbidden): ";
  // Stops the test when kubectl printed something else, because the substr below would then cut at
  // the wrong place.
  ASSERT_EQ(refused.out.rfind(prefix, 0), 0u) << refused.out;
  auto words = refused.out.substr(prefix.size());
  while (!words.empty() && words.back() == '\n') words.pop_back();
  // kubectl's prefix and closing newlines are gone from words by now, which leaves the server's
  // message as the engine passes it on.
  EXPECT_EQ(text(events.at("message")), "Failed to get pod events: failed to list events of pod x: " + words);
  kubectl()("delete deployment -n " + ns + " wl-it-guarded --wait=false");
}

// One pod with two app containers and an init container serves all the pod views: the ready count,
// the default container and the order of the names show something only when there are several. The
// second namespace stays empty, to show a list without rows.
TEST_F(Workloads, PodListYamlLogsAndEvents) {
  TestNamespace ns(kubectl(), "wl-it-pods");
  TestNamespace empty(kubectl(), "wl-it-pods-empty");
  const std::string pod = R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"multi","labels":{"app":"multi"}},
      "spec":{"initContainers":[{"name":"i","image":"registry.example/init:1"}],
      "containers":[{"name":"a","image":"registry.example/a:1"},{"name":"b","image":"registry.example/b:1"}]}})";
  ASSERT_EQ(kubectl().apply(ns.name(), pod).status, 0);
  ASSERT_TRUE(eventually([&] { return running_pods(kubectl(), ns.name(), "app=multi") == 1; }));
  EngineSession engine(env().kubeconfig_admin());

  // Every namespace, also when the params do not fit the record.
  for (const char* params : {R"({"namespace":"all"})", R"({"namespace":""})", "[1,2]", ""}) {
    auto list = engine.result("pods.list", params);
    // Other namespaces can have pods of their own, so the test looks for its pod and expects no
    // fixed number.
    bool found = false;
    for (const auto& row : list.at("items").as_array()) {
      found = found || (text(row.at("namespace")) == ns.name() && row.at("name") == "multi");
    }
    EXPECT_TRUE(found) << params;
    EXPECT_EQ(list.at("totalCount"), list.at("items").as_array().size()) << params;
  }
  // An empty pods.list sends null for items, while the six other lists below send an empty array.
  // Callers see the difference, so both forms are pinned exactly.
  EXPECT_EQ(bj::serialize(engine.result("pods.list", R"({"namespace":")" + empty.name() + R"("})")),
            R"({"items":null,"totalCount":0})");
  for (const char* method :
       {"jobs.list", "cronjobs.list", "deployments.list", "replicasets.list", "statefulsets.list", "daemonsets.list"}) {
    EXPECT_EQ(bj::serialize(engine.result(method, R"({"namespace":")" + empty.name() + R"("})")),
              R"({"items":[],"totalCount":0})")
        << method;
  }

  auto one = engine.result("pods.list", R"({"namespace":")" + ns.name() + R"("})");
  ASSERT_EQ(one.at("totalCount"), 1);
  // Only the two app containers count; the init container is left out.
  EXPECT_EQ(one.at("items").at(0).at("ready"), "2/2");

  auto yaml = engine.result("pods.yaml", R"({"namespace":")" + ns.name() + R"(","podName":"multi"})");
  // This local hides the text() helper for the rest of the test.
  const std::string text(yaml.at("yaml").as_string());
  // rfind with position 0 matches only at the very start, so this checks a prefix: apiVersion,
  // kind and metadata come first, in that order.
  EXPECT_EQ(text.rfind("apiVersion: v1\nkind: Pod\nmetadata:\n", 0), 0u) << text;
  EXPECT_EQ(text.find("managedFields"), std::string::npos);
  // The newlines on both sides hold status to the left margin, so a nested key of that name does
  // not count.
  EXPECT_NE(text.find("\nstatus:\n"), std::string::npos);

  // The engine chooses the first app container and names init containers last.
  auto logs = engine.result("pods.logs", R"({"namespace":")" + ns.name() + R"(","podName":"multi"})");
  EXPECT_EQ(logs.at("container"), "a");
  EXPECT_EQ(bj::serialize(logs.at("containers")), R"(["a","b","i"])");
  EXPECT_NE(logs.at("logs").as_string().find("starting lumavane demo app"), std::string::npos) << logs;
  auto tail = engine.result("pods.logs",
                            R"({"namespace":")" + ns.name() + R"(","podName":"multi","container":"b","tailLines":2})");
  // When the call names a container, containers holds that one alone and not the pod's full list.
  EXPECT_EQ(bj::serialize(tail.at("containers")), R"(["b"])");
  const std::string tail_text(tail.at("logs").as_string());
  // Each log line ends in a newline, so two newlines are the two lines asked for.
  EXPECT_EQ(std::count(tail_text.begin(), tail_text.end(), '\n'), 2) << tail_text;
  // pods.list answers absent or ill-fitting params with every namespace, but pods.logs refuses
  // them: it needs to know which pod is meant.
  for (const char* params : {"", R"([1])", R"({"tailLines":"ten"})"}) {
    auto e = engine.error("pods.logs", params);
    EXPECT_EQ(e.at("code"), -32602) << params;
    EXPECT_EQ(e.at("message").as_string().find("Invalid params: "), 0u) << params;
  }
  auto no_pod = engine.error("pods.logs", R"({"namespace":")" + ns.name() + R"(","podName":"nope"})");
  EXPECT_EQ(
      bj::serialize(no_pod),
      R"({"code":"K8S_NOT_FOUND","message":"Failed to get pod logs: failed to get pod nope: pods \"nope\" not found"})");

  // Having no events is sent as null, which is not an array, so the poll goes on until the cluster
  // has recorded some for this pod.
  EXPECT_TRUE(eventually([&] {
    auto events = engine.result("pods.events", R"({"namespace":")" + ns.name() + R"(","podName":"multi"})");
    if (!events.at("events").is_array()) return false;
    for (const auto& e : events.at("events").as_array()) {
      if (e.at("involvedObjectName") != "multi" || e.at("involvedObjectKind") != "Pod") return false;
    }
    return true;
  }));
  // A pod that does not exist is no error here, unlike in pods.logs: nothing matches it, and the
  // answer is the same null as for a pod without events.
  EXPECT_EQ(bj::serialize(engine.result("pods.events", R"({"namespace":")" + ns.name() + R"(","podName":"nope"})")),
            R"({"events":null})");
}

// Each yaml method names its object by a key of its own, such as deploymentName, where the actions
// use name. The table pairs every method with its key and with the head its text must open with.
TEST_F(Workloads, YamlViewsOfEveryKind) {
  TestNamespace ns(kubectl(), "wl-it-yaml");
  ASSERT_EQ(kubectl().apply(ns.name(), deployment("web", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), stateful_set("db", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), daemon_set("agent")).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), cron_job("nightly", true)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), job("migrate")).status, 0);
  // The deployment's controller chooses this name, so the test waits for the replica set and reads
  // the name from the cluster. The first item will do, because web is the only deployment in the
  // namespace.
  std::string replica_set_name;
  ASSERT_TRUE(eventually([&] {
    auto rs = kubectl().get(ns.name(), "replicasets");
    if (rs.is_null() || rs.at("items").as_array().empty()) return false;
    replica_set_name = rs.at("items").at(0).at("metadata").at("name").as_string();
    return true;
  }));
  EngineSession engine(env().kubeconfig_admin());
  const struct {
    const char* method;
    const char* key;
    std::string name;
    const char* head;
  } views[] = {
      {"deployments.yaml", "deploymentName", "web", "apiVersion: apps/v1\nkind: Deployment\n"},
      {"replicasets.yaml", "replicaSetName", replica_set_name, "apiVersion: apps/v1\nkind: ReplicaSet\n"},
      {"statefulsets.yaml", "statefulSetName", "db", "apiVersion: apps/v1\nkind: StatefulSet\n"},
      {"daemonsets.yaml", "daemonSetName", "agent", "apiVersion: apps/v1\nkind: DaemonSet\n"},
      {"jobs.yaml", "jobName", "migrate", "apiVersion: batch/v1\nkind: Job\n"},
      {"cronjobs.yaml", "cronJobName", "nightly", "apiVersion: batch/v1\nkind: CronJob\n"},
  };
  for (const auto& v : views) {
    // For the first row this builds {"namespace":"wl-it-yaml","deploymentName":"web"}.
    auto r = engine.result(v.method, R"({"namespace":")" + ns.name() + R"(",")" + v.key + R"(":")" + v.name + R"("})");
    const std::string text(r.at("yaml").as_string());
    EXPECT_EQ(text.rfind(v.head, 0), 0u) << v.method << "\n" << text;
    EXPECT_EQ(text.find("managedFields"), std::string::npos) << v.method;
    // No newline is asked for after the colon, so an empty status written on the same line passes
    // too.
    EXPECT_NE(text.find("\nstatus:"), std::string::npos) << v.method;
  }
  auto missing = engine.error("statefulsets.yaml", R"({"namespace":")" + ns.name() + R"(","statefulSetName":"nope"})");
  EXPECT_EQ(
      bj::serialize(missing),
      R"({"code":"K8S_NOT_FOUND","message":"Failed to get statefulset YAML: failed to get statefulset nope: statefulsets.apps \"nope\" not found"})");
}

// The overview of the test's namespace (which no other test touches) is
// cached: fresh for 2.5 s, and kept afterwards for a cluster that stops
// answering. Each step makes a change through the engine and then cuts the
// engine off the API server: the next overview is the cached one when the
// change left it, and an error when the change dropped it, however long a
// loaded machine took over the step.
TEST_F(Workloads, SuccessfulChangesDropTheCachedOverviewFailedOnesDoNot) {
  TestNamespace ns(kubectl(), "wl-it-overview");
  ASSERT_EQ(kubectl().apply(ns.name(), deployment("api", 1)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), deployment("d1", 1)).status, 0);
  const auto [host, port] = api_server_address();
  // Only the engine goes through this relay. The test's kubectl uses the admin kubeconfig
  // directly, so a cut does not touch it or the cleanup of the namespace.
  test_cluster::SeverableRelay front(host, port);
  const auto scratch = std::filesystem::temp_directory_path() / ("wl-it-overview-" + std::to_string(::getpid()));
  const auto kubeconfig = kubeconfig_watching_nothing(env().kubeconfig_admin(), scratch);
  // Done after the quiet context is in the file: that context's closed port does not match the
  // server's address and stays as it is. If nothing were replaced, the engine would reach the
  // server directly and a cut would change nothing, so the test stops.
  ASSERT_TRUE(reach_cluster_through(kubeconfig, front.port()));
  EngineSession engine(kubeconfig);
  // The copy's current context leads to a closed port, so every call has to name the admin
  // context. The cache is dropped by context name, so the overview and the changes must use the
  // same one.
  const std::string context = std::string(R"("contextName":")") + kAdminContext + "\"";
  const std::string overview = R"({"namespace":")" + ns.name() + "\"," + context + "}";

  // The first step deletes an object that does not exist and has to leave the cache alone. The
  // other three succeed, and each has to drop it.
  const struct {
    const char* method;
    std::string params;
    bool succeeds;
  } steps[] = {
      {"deployments.delete", action(ns.name(), "nope", context), false},
      {"deployments.scale", action(ns.name(), "api", R"("replicas":0,)" + context), true},
      {"deployments.restart", action(ns.name(), "api", context), true},
      {"deployments.delete", action(ns.name(), "d1", context), true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.params);
    // The round before ended with the relay cut, and both the overview and the change need the
    // server.
    front.restore();
    // Cached now, if it was not already.
    ASSERT_TRUE(engine.call("clusters.overview", overview).contains("result"));
    const auto changed = engine.call(step.method, step.params);
    EXPECT_EQ(changed.contains("result"), step.succeeds) << bj::serialize(changed);
    // Comes after the change has been answered; an earlier cut would make every step fail.
    front.cut();
    const auto after = engine.call("clusters.overview", overview);
    // With the server out of reach, a result can only be the cached overview. After a successful
    // change none is left, so an error is expected, hence the negation.
    EXPECT_EQ(after.contains("result"), !step.succeeds)
        << (step.succeeds ? "left" : "dropped") << " the cached overview: " << bj::serialize(after);
  }
  // With an error code to fill, remove_all reports a failed cleanup there instead of throwing out
  // of the test.
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace
}  // namespace lumavane::workloads_it
