// The replies of every engine method the interface calls, from the real
// engine against the local cluster. The interface's unit tests decode the
// samples/<method>.json kept in the repository; each reply is checked
// against its kept sample's shape, so a reply that changes shape on either
// side breaks a test. The replies are written to the build folder, or to
// LUMAVANE_CONTRACT_SAMPLES_OUT (the samples folder, to take them as the new
// samples): the kept ones never change while other tests read them.
//
// The engine runs on its own data directory (a temporary home holding the
// admin kubeconfig), as the desktop program starts it, so the kubeconfig
// store methods (import, repair, removal, clearing) work on it too.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "support/cluster_env.hpp"
#include "support/contract_manifest.hpp"
#include "testing/engine_process.hpp"
#ifdef LUMAVANE_CONTRACT_HUBBLE_RELAY
#include "observer_server.hpp"
#endif

namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumavane::test_cluster::ClusterEnv;

const char* const kNamespace = "contract-samples";
const char* const kContext = "lumavane-admin";

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string kubectl(const std::string& args) {
  return run("kubectl --request-timeout=20s --kubeconfig " + quote(ClusterEnv::get().kubeconfig_admin()) + " " + args);
}

// Where a kept sample and a fresh reply both hold a value, it is of one
// kind, down every member and the first element of arrays. Members only one
// of them holds say nothing: a reply leaves out what the cluster's state
// does not have (a job's completion time), except at the top, where every
// member of a result is always there.
void expect_shape(const bj::value& kept, const bj::value& fresh, const std::string& at, bool top,
                  std::vector<std::string>& faults) {
  if (kept.is_null() || fresh.is_null()) return;
  const bool kept_number = kept.is_number(), fresh_number = fresh.is_number();
  if (kept.kind() != fresh.kind() && !(kept_number && fresh_number)) {
    faults.push_back(at + ": " + bj::to_string(kept.kind()).data() + " became " + bj::to_string(fresh.kind()).data());
    return;
  }
  if (kept.is_object()) {
    for (const auto& [key, value] : kept.get_object()) {
      const auto* now = fresh.get_object().if_contains(key);
      const std::string path = at + "." + std::string(key);
      if (now) {
        expect_shape(value, *now, path, false, faults);
      } else if (top) {
        faults.push_back(path + ": missing");
      }
    }
  } else if (kept.is_array() && !kept.get_array().empty() && !fresh.get_array().empty()) {
    expect_shape(kept.get_array().front(), fresh.get_array().front(), at + "[0]", false, faults);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ContractSession {
 public:
  explicit ContractSession(const fs::path& home)
      : engine_([&] {
          ::setenv("HOME", home.c_str(), 1);
          ::unsetenv("KUBECONFIG");
          return lumavane::engine::testing::EngineProcess::Options{LUMAVANE_ENGINE_BINARY, {}};
        }()) {}
  ~ContractSession() {
    engine_.close_stdin();
    engine_.wait();
  }

  // Calls the method and, when it answers with a result, writes the sample.
  // Credentials stay out of the repository: `shown` stands in for params that
  // carry kubeconfig text, and the stream token is replaced.
  // An error reply fails the test unless `must_answer` is false.
  bj::value sample(const std::string& method, const bj::value& params = nullptr, const bj::value& shown = nullptr,
                   bool must_answer = true) {
    const int id = ++next_id_;
    bj::object request{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) request["params"] = params;
    EXPECT_TRUE(engine_.send(bj::serialize(request) + "\n"));
    while (auto line = engine_.read_line(40s)) {
      auto reply = bj::parse(*line).as_object();
      const auto* reply_id = reply.if_contains("id");
      if (!reply_id || *reply_id != id) continue;
      if (!reply.contains("result")) {
        if (!must_answer) return nullptr;
        ADD_FAILURE() << method << " " << bj::serialize(params) << ": " << bj::serialize(reply);
        return nullptr;
      }
      bj::value result = reply.at("result");
      if (auto* token = result.is_object() ? result.as_object().if_contains("streamToken") : nullptr) {
        *token = "<stream token>";
      }
      bj::object sample{{"method", method}, {"params", shown.is_null() ? params : shown}, {"result", result}};
      check_against_kept(method, result);
      std::ofstream(recorded_dir() / (method + ".json")) << bj::serialize(sample) << "\n";
      return reply.at("result");
    }
    ADD_FAILURE() << "no reply to " << method << "; engine log:\n" << engine_.log();
    return nullptr;
  }

 private:
  static fs::path recorded_dir() {
    const char* out = std::getenv("LUMAVANE_CONTRACT_SAMPLES_OUT");
    fs::path dir = out && *out ? fs::path(out) : fs::path(LUMAVANE_CONTRACT_RECORDED);
    fs::create_directories(dir);
    return dir;
  }

  static void check_against_kept(const std::string& method, const bj::value& result) {
    const fs::path kept_file = fs::path(LUMAVANE_CONTRACT_SAMPLES) / (method + ".json");
    if (!fs::exists(kept_file)) {
      ADD_FAILURE() << method << ": no sample kept in " << kept_file << "; take this run's from " << recorded_dir();
      return;
    }
    std::vector<std::string> faults;
    expect_shape(bj::parse(read_file(kept_file.string())).at("result"), result, method, true, faults);
    for (const auto& fault : faults) ADD_FAILURE() << "the reply differs in shape from its kept sample: " << fault;
  }

  lumavane::engine::testing::EngineProcess engine_;
  int next_id_ = 0;
};

bj::object scope(bj::object extra = {}) {
  extra["contextName"] = kContext;
  extra["namespace"] = kNamespace;
  return extra;
}

bj::object named(const char* member, const std::string& name) { return scope({{member, name}}); }

// A member of a sampled result; null when the call failed (already reported).
bj::value member_or_null(const bj::value& result, const char* member) {
  const auto* found = result.is_object() ? result.as_object().if_contains(member) : nullptr;
  return found ? *found : bj::value(nullptr);
}

// The first running pod with the label app=<app>.
std::string running_pod(const std::string& app) {
  for (int i = 0; i < 150; ++i) {
    auto name = kubectl(std::string("get pods -n ") + kNamespace + " -l app=" + app +
                        " --field-selector=status.phase=Running -o jsonpath='{.items[0].metadata.name}'");
    if (!name.empty() && name.find(' ') == std::string::npos && name.find("error") == std::string::npos) return name;
    std::this_thread::sleep_for(200ms);
  }
  return "";
}

// Waits until the controller has caught up with the object, so the next
// action's read-modify-write does not race its status writes.
void settle(const std::string& what) {
  kubectl(std::string("rollout status -n ") + kNamespace + " " + what + " --timeout=60s");
}

class InterfaceContract : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    home_ = fs::temp_directory_path() / ("lumavane-contract-home-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / ".lumavane" / "clusters");
    fs::create_directories(home_ / ".kube");
    fs::copy_file(ClusterEnv::get().kubeconfig_admin(), home_ / ".lumavane" / "clusters" / "admin.kubeconfig");
    // What detection finds in the standard place.
    fs::copy_file(ClusterEnv::get().kubeconfig_all(), home_ / ".kube" / "config");

    kubectl(std::string("delete namespace ") + kNamespace + " --wait=true --ignore-not-found");
    ASSERT_EQ(ClusterEnv::get().create_namespace(kNamespace), "");
    ASSERT_EQ(ClusterEnv::get().apply(lumavane::test_cluster::kContractManifest, kNamespace), "");
    ASSERT_EQ(ClusterEnv::get().apply(lumavane::test_cluster::kContractClusterManifest, ""), "");
  }

  void TearDown() override {
    kubectl(std::string("delete namespace ") + kNamespace + " --wait=false --ignore-not-found");
    kubectl("delete pv contract-samples-pv --wait=false --ignore-not-found");
    kubectl("delete storageclass contract-samples --wait=false --ignore-not-found");
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  fs::path home_;
};

TEST_F(InterfaceContract, WritesOneReplyPerMethod) {
  ContractSession engine(home_);
  engine.sample("handshake", bj::object{{"clientVersion", "0.1.0"},
                                        {"protocolVersion", "1.0.0"},
                                        {"capabilities", bj::array{"stream", "exec", "logs"}}});
  engine.sample("clusters.listContexts");
  engine.sample("clusters.switchContext", bj::object{{"contextName", kContext}});
  engine.sample("clusters.listNamespaces", bj::object{{"contextName", kContext}});
  engine.sample("clusters.diagnose", bj::object{{"contextName", kContext}});

  const auto pod = running_pod("web");
  const auto solo_pod = running_pod("solo");
  ASSERT_FALSE(pod.empty() || solo_pod.empty()) << "the pods did not start";
  engine.sample("clusters.overview", scope());
  engine.sample("networking.counts", scope());

  for (const char* kind :
       {"pods", "deployments", "replicasets", "statefulsets", "daemonsets", "jobs", "cronjobs", "services", "endpoints",
        "ingresses", "gatewayresources", "networkpolicies", "configmaps", "secrets", "serviceaccounts", "rbac"}) {
    engine.sample(std::string(kind) + ".list", scope());
  }
  for (const char* kind : {"persistentvolumes", "storageclasses"}) {
    engine.sample(std::string(kind) + ".list", bj::object{{"contextName", kContext}});
  }
  // A list's watch, subscribed and let go as a list screen does.
  const auto watch = engine.sample("watch.subscribe", scope({{"kind", "deployments"}}));
  ASSERT_TRUE(watch.is_object()) << "no watch was given";
  engine.sample("watch.unsubscribe", bj::object{{"watchId", watch.at("watchId")}});
  const auto crds = engine.sample("crds.list", bj::object{{"contextName", kContext}});
  ASSERT_TRUE(crds.is_object() && !crds.at("items").as_array().empty()) << "the cluster serves no CRD to show";
  const std::string crd = bj::value_to<std::string>(crds.at("items").as_array().front().at("name"));

  // A replica set of its own: the deployment's would change under the deployment's actions.
  const std::string replica_sets = "solo";
  engine.sample("pods.yaml", named("podName", pod));
  engine.sample("deployments.yaml", named("deploymentName", "web"));
  engine.sample("replicasets.yaml", named("replicaSetName", replica_sets));
  engine.sample("statefulsets.yaml", named("statefulSetName", "db"));
  engine.sample("daemonsets.yaml", named("daemonSetName", "agent"));
  engine.sample("jobs.yaml", named("jobName", "migrate"));
  engine.sample("cronjobs.yaml", named("cronJobName", "backup"));
  engine.sample("services.yaml", named("serviceName", "web"));
  engine.sample("endpoints.yaml", named("endpointsName", "web"));
  engine.sample("ingresses.yaml", named("ingressName", "web"));
  engine.sample("networkpolicies.yaml", named("networkPolicyName", "deny-all"));
  engine.sample("configmaps.yaml", named("name", "settings"));
  engine.sample("secrets.yaml", named("name", "token"));
  // The editors write back what they read, with the version they read it at.
  const auto edit_data = engine.sample("configmaps.editData", named("name", "settings"));
  engine.sample("configmaps.apply", scope({{"name", "settings"},
                                           {"resourceVersion", member_or_null(edit_data, "resourceVersion")},
                                           {"data", member_or_null(edit_data, "data")},
                                           {"binaryData", bj::object{}}}));
  const auto revealed = engine.sample("secrets.reveal", named("name", "token"));
  engine.sample("secrets.apply", scope({{"name", "token"},
                                        {"resourceVersion", member_or_null(revealed, "resourceVersion")},
                                        {"entries", member_or_null(revealed, "entries")}}));
  engine.sample("serviceaccounts.yaml", named("name", "builder"));
  engine.sample("rbac.yaml", scope({{"kind", "Role"}, {"name", "reader"}}));
  engine.sample("persistentvolumes.yaml", bj::object{{"contextName", kContext}, {"name", "contract-samples-pv"}});
  engine.sample("storageclasses.yaml", bj::object{{"contextName", kContext}, {"name", "contract-samples"}});
  engine.sample("crds.yaml", bj::object{{"contextName", kContext}, {"name", crd}});
  // A custom resource object of the fake nodes' own kinds, for a pod that does not exist.
  engine.sample("crds.instances",
                scope({{"group", "kwok.x-k8s.io"}, {"version", "v1alpha1"}, {"resource", "attaches"}}));

  // Operations screens: permissions, the fleet and the drift scan.
  const bj::object builder{{"kind", "ServiceAccount"}, {"name", "builder"}, {"namespace", kNamespace}};
  engine.sample("access.currentIdentity", bj::object{{"contextName", kContext}});
  engine.sample("access.effective", bj::object{{"contextName", kContext}, {"subject", builder}});
  engine.sample(
      "access.explain",
      bj::object{
          {"contextName", kContext},
          {"subject", builder},
          {"operation",
           bj::object{{"namespace", kNamespace}, {"verb", "list"}, {"resource", "pods"}, {"clusterScoped", false}}}});
  engine.sample("clusters.fleetOverview");
  const fs::path manifests = home_ / "manifests";
  fs::create_directories(manifests);
  std::ofstream(manifests / "settings.yaml")
      << "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: settings, namespace: " << kNamespace
      << "}\ndata: {mode: desired}\n";
  engine.sample("gitops.scan", bj::object{{"contextName", kContext}, {"path", manifests.string()}});
  // The generic resource editor: read an object, dry-run it back, create one
  // of its own and delete that again.
  const auto config_map = [](const char* name) {
    bj::object ref{{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"resource", "configmaps"}};
    if (*name) ref["name"] = name;
    return scope(ref);
  };
  const auto generic = engine.sample("resources.get", config_map("settings"));
  engine.sample("resources.capabilities", config_map(""));
  engine.sample("resources.apply", scope({{"yaml", member_or_null(generic, "yaml")},
                                          {"resource", "configmaps"},
                                          {"name", "settings"},
                                          {"dryRun", true}}));
  engine.sample("resources.apply",
                scope({{"yaml", "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: generic\ndata:\n  a: \"1\"\n"},
                       {"resource", "configmaps"}}));
  engine.sample("resources.delete", config_map("generic"));

  // A warning as the scheduler writes one: its reporter named, no source component.
  ASSERT_EQ(ClusterEnv::get().apply("apiVersion: v1\nkind: Event\nmetadata: {name: " + pod +
                                        ".unschedulable}\ntype: Warning\nreason: FailedScheduling\n"
                                        "message: 0/2 nodes are available\nreportingComponent: default-scheduler\n"
                                        "reportingInstance: default-scheduler-contract\n"
                                        "involvedObject: {kind: Pod, name: " +
                                        pod + ", namespace: " + kNamespace + "}\n",
                                    kNamespace),
            "");
  engine.sample("pods.events", named("podName", pod));
  engine.sample("pods.logs", scope({{"podName", pod}, {"tailLines", 5}}));
  engine.sample("pods.exec", scope({{"podName", pod}, {"command", bj::array{"echo", "contract"}}}));

  // Pod actions first: the workload actions below replace the pods.
  engine.sample("pods.restart", named("podName", pod));
  engine.sample("pods.delete", scope({{"podName", solo_pod}, {"gracePeriodSeconds", 0}}));
  settle("deployment/web");
  engine.sample("deployments.scale", scope({{"name", "web"}, {"replicas", 2}}));
  settle("deployment/web");
  engine.sample("deployments.restart", named("name", "web"));
  engine.sample("replicasets.scale", scope({{"name", replica_sets}, {"replicas", 1}}));
  settle("statefulset/db");
  engine.sample("statefulsets.scale", scope({{"name", "db"}, {"replicas", 2}}));
  settle("statefulset/db");
  engine.sample("statefulsets.restart", named("name", "db"));
  settle("daemonset/agent");
  engine.sample("daemonsets.restart", named("name", "agent"));
  engine.sample("cronjobs.suspend", named("name", "backup"));
  engine.sample("cronjobs.resume", named("name", "backup"));
  engine.sample("cronjobs.trigger", named("name", "backup"));
  engine.sample("jobs.delete", named("name", "migrate"));
  engine.sample("cronjobs.delete", named("name", "backup"));
  engine.sample("daemonsets.delete", named("name", "agent"));
  engine.sample("statefulsets.delete", named("name", "db"));
  engine.sample("replicasets.delete", named("name", replica_sets));
  engine.sample("deployments.delete", named("name", "web"));

  engine.sample("clusters.detectSystemConfigs");
  const auto detected = bj::object{
      {"contextName", "lumavane-token"}, {"filePath", (home_ / ".kube" / "config").string()}, {"overrideServer", ""}};
  engine.sample("clusters.importDetected", bj::object{{"contexts", bj::array{detected}}});
  engine.sample("clusters.importKubeconfig",
                bj::object{{"rawYaml", read_file(ClusterEnv::get().kubeconfig_restricted())}, {"name", "restricted"}},
                bj::object{{"rawYaml", "<the restricted user's kubeconfig>"}, {"name", "restricted"}});
  engine.sample("clusters.updateEndpoint", bj::object{{"contextName", "lumavane-restricted"},
                                                      {"newServer", ClusterEnv::get().server()},
                                                      {"insecure", false}});
  engine.sample("clusters.deleteContext", bj::object{{"contextName", "lumavane-restricted"}});
  engine.sample("clusters.clearAll");
}

}  // namespace

// The diagnosis, network and port-forward screens' methods. The Hubble flows
// come from the engine's own test relay behind a relay Service in
// kube-system, as the engine's Hubble tests set it up.
#ifdef LUMAVANE_CONTRACT_HUBBLE_RELAY
namespace {
const char* const kRelayPod = "lumavane-contract-relay";

void remove_relay() {
  kubectl(std::string("delete -n kube-system service/hubble-relay endpoints/hubble-relay pod/") + kRelayPod +
          " portforwards.kwok.x-k8s.io/" + kRelayPod + " --ignore-not-found --wait=true");
}

std::string relay_manifest(int relay_port) {
  return std::string(R"({"apiVersion":"v1","kind":"List","items":[
  {"apiVersion":"v1","kind":"Pod","metadata":{"name":")") +
         kRelayPod + R"("},"spec":{"containers":[{"name":"hubble-relay","image":"registry.example/relay:1",
    "ports":[{"name":"grpc","containerPort":4245}]}]}},
  {"apiVersion":"kwok.x-k8s.io/v1alpha1","kind":"PortForward","metadata":{"name":")" +
         kRelayPod + R"("},"spec":{"forwards":[{"ports":[4245],"target":{"address":"127.0.0.1","port":)" +
         std::to_string(relay_port) + R"(}}]}},
  {"apiVersion":"v1","kind":"Service","metadata":{"name":"hubble-relay"},
   "spec":{"ports":[{"name":"grpc","port":443,"targetPort":4245}]}},
  {"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"hubble-relay"},
   "subsets":[{"addresses":[{"ip":"10.244.9.9","targetRef":{"kind":"Pod","namespace":"kube-system","name":")" +
         kRelayPod + R"("}}],"ports":[{"name":"grpc","port":4245}]}]}]})";
}
}  // namespace
#endif

TEST_F(InterfaceContract, WritesDiagnosisNetworkAndPortForwardReplies) {
  ContractSession engine(home_);
  const auto pod = running_pod("web");
  ASSERT_FALSE(pod.empty()) << "the pods did not start";

  engine.sample("pods.diagnose", named("podName", pod));
  engine.sample("networking.diagnoseService", named("serviceName", "web"));
  engine.sample("networking.observability", bj::object{{"contextName", kContext}});
  engine.sample("cilium.list", scope());

  const auto started =
      engine.sample("portforwards.start",
                    scope({{"targetKind", "pod"}, {"targetName", pod}, {"remotePort", 8080}, {"localPort", 0}}));
  ASSERT_TRUE(started.is_object());
  engine.sample("portforwards.list");
  engine.sample("portforwards.stop", bj::object{{"id", started.at("id")}});

#ifdef LUMAVANE_CONTRACT_HUBBLE_RELAY
  remove_relay();
  lumavane::hubble_testing::ObserverServer relay(lumavane::hubble_testing::RelayMode::flows);
  ASSERT_EQ(ClusterEnv::get().apply(relay_manifest(relay.port()), "kube-system"), "");
  // KWOK takes up the PortForward object a moment after it was made; until
  // then the pod's port reaches the echo server, which speaks no gRPC.
  bool answered = false;
  for (int i = 0; i < 60 && !answered; ++i) {
    answered = !engine.sample("cilium.hubbleFlows", scope({{"number", 3}}), nullptr, false).is_null();
    if (!answered) std::this_thread::sleep_for(500ms);
  }
  remove_relay();
  EXPECT_TRUE(answered) << "the test relay never answered";
#endif
}
