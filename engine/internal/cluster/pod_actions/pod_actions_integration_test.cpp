// Pod actions through the real engine against the local test cluster. KWOK
// runs exec'd commands on this machine and never starts ephemeral
// containers, so where a kubelet would report a debug container's state the
// test writes that status itself.

#include <unistd.h>

#include <algorithm>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/severable_relay.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

// An ownerless pod with containers app and sidecar; `extra_metadata` and
// `extra_spec` are further members of each.
std::string pod(const std::string& name, const std::string& extra_metadata = "", const std::string& extra_spec = "") {
  return R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name + R"(","labels":{"app":")" + name +
         R"("},"annotations":{"note":"keep me"})" + (extra_metadata.empty() ? "" : "," + extra_metadata) +
         R"(},"spec":{"containers":[{"name":"app","image":"registry.example/app:1"},)"
         R"({"name":"sidecar","image":"registry.example/side:1"}])" +
         (extra_spec.empty() ? "" : "," + extra_spec) + "}}";
}

std::string replica_set(const std::string& name) {
  return R"({"apiVersion":"apps/v1","kind":"ReplicaSet","metadata":{"name":")" + name +
         R"("},"spec":{"replicas":1,"selector":{"matchLabels":{"app":")" + name +
         R"("}},"template":{"metadata":{"labels":{"app":")" + name +
         R"("}},"spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}}}})";
}

// {"namespace":ns,"podName":name} plus `extra` members.
std::string pod_params(const std::string& ns, const std::string& name, const std::string& extra = "") {
  return R"({"namespace":")" + ns + R"(","podName":")" + name + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

const char* kHold = "lumavane.test/hold";

// Takes the finalizer off a held pod when the test ends, however it ends,
// so that its namespace can go. Declared after the namespace.
class HeldPod {
 public:
  HeldPod(const Kubectl& kubectl, std::string ns, std::string name)
      : kubectl_(kubectl), ns_(std::move(ns)), name_(std::move(name)) {}
  ~HeldPod() {
    kubectl_("patch pod -n " + shell_quote(ns_) + " " + shell_quote(name_) +
             R"( --type=json -p='[{"op":"remove","path":"/metadata/finalizers"}]')");
  }

 private:
  const Kubectl& kubectl_;
  std::string ns_, name_;
};

class PodActions : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }

  // Applies `manifest` and waits until the pod runs.
  void make_running(const std::string& ns, const std::string& name, const std::string& manifest) {
    auto made = kubectl().apply(ns, manifest);
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(eventually([&] { return phase(ns, name) == "Running"; })) << name << " is not running";
  }

  std::string phase(const std::string& ns, const std::string& name) {
    auto p = kubectl().get(ns, "pod " + shell_quote(name));
    const auto* status = p.is_null() ? nullptr : p.as_object().if_contains("status");
    const auto* value = status ? status->as_object().if_contains("phase") : nullptr;
    return value ? text(*value) : "";
  }

  std::string uid(const std::string& ns, const std::string& name) {
    auto p = kubectl().get(ns, "pod " + shell_quote(name));
    return p.is_null() ? "" : text(p.at("metadata").at("uid"));
  }

  void release(const std::string& ns, const std::string& name) {
    kubectl()("patch pod -n " + shell_quote(ns) + " " + shell_quote(name) +
              R"( --type=json -p='[{"op":"remove","path":"/metadata/finalizers"}]')");
  }

  std::unique_ptr<Kubectl> kubectl_;
};

TEST_F(PodActions, DeleteSendsTheGracePeriodOnlyWhenGiven) {
  TestNamespace ns(kubectl(), "pa-it-delete");
  // Bound to a node no kubelet serves, a pod deleted with a grace period
  // stays in view with that period, as it would while a kubelet stops it.
  const std::string unserved = R"("nodeName":"pa-it-no-such-node","terminationGracePeriodSeconds":45)";
  for (const char* name : {"default-grace", "no-grace"}) {
    auto made = kubectl().apply(ns.name(), pod(name, "", unserved));
    ASSERT_EQ(made.status, 0) << made.out;
  }
  EngineSession engine(env().kubeconfig_admin());

  EXPECT_EQ(bj::serialize(engine.result("pods.delete", pod_params(ns.name(), "default-grace"))),
            R"({"success":true,"podName":"default-grace"})");
  auto lingering = kubectl().get(ns.name(), "pod default-grace");
  ASSERT_FALSE(lingering.is_null()) << "deleted without the pod's grace period";
  EXPECT_EQ(lingering.at("metadata").at("deletionGracePeriodSeconds"), 45);

  EXPECT_EQ(bj::serialize(engine.result("pods.delete", pod_params(ns.name(), "no-grace", R"("gracePeriodSeconds":0)"))),
            R"({"success":true,"podName":"no-grace"})");
  EXPECT_TRUE(kubectl().get(ns.name(), "pod no-grace").is_null()) << "a zero grace period did not delete at once";
  kubectl()("delete pod -n " + shell_quote(ns.name()) + " default-grace --grace-period=0 --force");

  auto e = engine.error("pods.delete", pod_params(ns.name(), "ghost"));
  EXPECT_EQ(e.at("code"), "K8S_NOT_FOUND");
  EXPECT_EQ(text(e.at("message")), R"(Failed to delete pod: failed to delete pod ghost: pods "ghost" not found)");
}

TEST_F(PodActions, RestartOfAnOwnedPodLeavesTheReplacementToItsController) {
  TestNamespace ns(kubectl(), "pa-it-restart-owned");
  ASSERT_EQ(kubectl().apply(ns.name(), replica_set("web")).status, 0);
  std::string old_name;
  ASSERT_TRUE(eventually([&] {
    auto pods = kubectl().get(ns.name(), "pods -l app=web --field-selector=status.phase=Running");
    if (pods.is_null() || pods.at("items").as_array().size() != 1) return false;
    old_name = text(pods.at("items").at(0).at("metadata").at("name"));
    return true;
  }));
  EngineSession engine(env().kubeconfig_admin());

  EXPECT_EQ(bj::serialize(engine.result("pods.restart", pod_params(ns.name(), old_name))),
            R"({"success":true,"restarted":")" + old_name + "\"}");
  std::string new_name;
  EXPECT_TRUE(eventually([&] {
    auto pods = kubectl().get(ns.name(), "pods -l app=web --field-selector=status.phase=Running");
    if (pods.is_null() || pods.at("items").as_array().size() != 1) return false;
    new_name = text(pods.at("items").at(0).at("metadata").at("name"));
    return new_name != old_name;
  })) << "no replacement for "
      << old_name;
  EXPECT_TRUE(kubectl().get(ns.name(), "pod " + old_name).is_null()) << "the engine re-created an owned pod";
}

TEST_F(PodActions, RestartOfAnOwnerlessPodCreatesItAgainOnceTheOldOneIsGone) {
  TestNamespace ns(kubectl(), "pa-it-restart-bare");
  HeldPod held_pod(kubectl(), ns.name(), "solo");
  const std::string held = std::string(R"("finalizers":[")") + kHold + "\"]";
  make_running(ns.name(), "solo", pod("solo", held, R"("terminationGracePeriodSeconds":5)"));
  EngineSession engine(env().kubeconfig_admin());
  // A debug container on the old pod: a create refuses ephemeral containers.
  engine.result("pods.launchDebugContainer", pod_params(ns.name(), "solo", R"("targetContainer":"app")"));
  const auto old_pod = kubectl().get(ns.name(), "pod solo");
  ASSERT_FALSE(old_pod.is_null());
  ASSERT_EQ(old_pod.at("spec").at("ephemeralContainers").as_array().size(), 1u);

  // The old pod lingers for 2 s after its deletion, as a slow kubelet's would.
  auto releaser = std::async(std::launch::async, [&] {
    bool deleting = eventually(
        [&] {
          auto p = kubectl().get(ns.name(), "pod solo");
          return !p.is_null() && p.at("metadata").as_object().contains("deletionTimestamp");
        },
        10s);
    std::this_thread::sleep_for(2s);
    release(ns.name(), "solo");
    return deleting;
  });
  EXPECT_EQ(bj::serialize(engine.result("pods.restart", pod_params(ns.name(), "solo"))),
            R"({"success":true,"restarted":"solo"})");
  EXPECT_TRUE(releaser.get());

  const auto copy = kubectl().get(ns.name(), "pod solo");
  ASSERT_FALSE(copy.is_null()) << "the pod was not re-created";
  EXPECT_NE(copy.at("metadata").at("uid"), old_pod.at("metadata").at("uid"));
  EXPECT_FALSE(copy.at("metadata").as_object().contains("deletionTimestamp"));
  EXPECT_EQ(copy.at("metadata").at("labels"), old_pod.at("metadata").at("labels"));
  EXPECT_EQ(copy.at("metadata").at("annotations").at("note"), "keep me");
  EXPECT_FALSE(copy.at("metadata").as_object().contains("finalizers"));
  EXPECT_FALSE(copy.at("spec").as_object().contains("ephemeralContainers"));
  EXPECT_EQ(copy.at("spec").at("containers").as_array().size(), 2u);
  EXPECT_TRUE(eventually([&] { return phase(ns.name(), "solo") == "Running"; }));
}

TEST_F(PodActions, RestartReportsAPodThatNeverFinishesTerminating) {
  TestNamespace ns(kubectl(), "pa-it-restart-stuck");
  HeldPod held_pod(kubectl(), ns.name(), "stuck");
  const std::string held = std::string(R"("finalizers":[")") + kHold + "\"]";
  make_running(ns.name(), "stuck", pod("stuck", held, R"("terminationGracePeriodSeconds":1)"));
  EngineSession engine(env().kubeconfig_admin());

  auto e = engine.error("pods.restart", pod_params(ns.name(), "stuck"));
  EXPECT_EQ(e.at("code"), -32603);
  EXPECT_EQ(text(e.at("message"))
                .rfind("Failed to restart pod: pod stuck was deleted but not re-created: the old pod "
                       "is still terminating",
                       0),
            0u)
      << e;

  auto missing = engine.error("pods.restart", pod_params(ns.name(), "ghost"));
  EXPECT_EQ(text(missing.at("message")),
            R"(Failed to restart pod: failed to inspect pod ghost for restart: pods "ghost" not found)");
}

TEST_F(PodActions, ExecAnswersOutputAndExitCode) {
  TestNamespace ns(kubectl(), "pa-it-exec");
  make_running(ns.name(), "box", pod("box"));
  EngineSession engine(env().kubeconfig_admin());

  const struct {
    const char* name;
    std::string extra;
    std::string stdout_text;
    std::string stderr_text;
    int exit_code;
  } cases[] = {
      {"both outputs and an exit code", R"("command":["sh","-c","echo out; echo err >&2; exit 3"])", "out\n", "err\n",
       3},
      {"a file in the working directory", R"("container":"sidecar","command":["cat","hello.txt"])",
       "hello from the test cluster\n", "", 0},
      {"a silent failure says how it ended", R"("command":["sh","-c","exit 2"])", "",
       "command terminated with exit code 2", 2},
      // zsh is not on the machine that runs KWOK's commands.
      {"a missing shell falls back to the next", R"("command":["zsh","-c","echo via fallback"])", "via fallback\n", "",
       0},
      // The shell ran; "not found" is its own answer.
      {"a shell that prints not found does not fall back",
       R"("command":["sh","-c","echo partial; echo 'tool: not found' >&2; exit 127"])", "partial\n",
       "tool: not found\n", 127},
      {"a command that is no shell does not fall back", R"("command":["ls","/no-such-a","/no-such-b"])", "",
       "ls: cannot access '/no-such-a': No such file or directory\nls: cannot access '/no-such-b': No such file or "
       "directory\n",
       2},
  };
  for (const auto& c : cases) {
    auto r = engine.result("pods.exec", pod_params(ns.name(), "box", c.extra));
    if (!r.is_object()) continue;
    EXPECT_EQ(text(r.at("stdout")), c.stdout_text) << c.name;
    EXPECT_EQ(text(r.at("stderr")), c.stderr_text) << c.name;
    EXPECT_EQ(r.at("exitCode"), c.exit_code) << c.name;
  }

  auto greeting = engine.result("pods.exec", pod_params(ns.name(), "box"));
  EXPECT_EQ(text(greeting.at("stdout")).rfind("Lumavane shell session active\n", 0), 0u) << greeting;
  EXPECT_EQ(greeting.at("exitCode"), 0);

  auto missing = engine.result("pods.exec", pod_params(ns.name(), "box", R"("command":["no-such-command"])"));
  EXPECT_EQ(missing.at("exitCode"), 1);
  EXPECT_NE(text(missing.at("stderr")).find("executable file not found in $PATH"), std::string::npos) << missing;

  // A command that could not run at all is a failed method, in the class
  // kubectl's answer names, and never an exit code.
  const struct {
    const char* name;
    std::string pod;
    std::string extra;
    std::string kubectl_args;  // the same call through kubectl exec
    const char* code;
  } unrun[] = {
      {"a missing pod, no container given", "ghost", "", "ghost -- true", "K8S_NOT_FOUND"},
      {"a missing pod, container given", "ghost", R"("container":"app","command":["true"])", "ghost -c app -- true",
       "K8S_NOT_FOUND"},
      {"a container the pod does not have", "box", R"("container":"nope","command":["true"])", "box -c nope -- true",
       nullptr},
  };
  for (const auto& c : unrun) {
    auto e = engine.error("pods.exec", pod_params(ns.name(), c.pod, c.extra));
    if (!e.is_object()) continue;
    if (c.code) {
      EXPECT_EQ(e.at("code"), c.code) << c.name << ": " << e;
    } else {
      EXPECT_EQ(e.at("code"), -32603) << c.name << ": " << e;
    }
    auto by_kubectl = kubectl()("exec -n " + ns.name() + " " + c.kubectl_args);
    EXPECT_NE(by_kubectl.status, 0) << c.name;
    // kubectl prints the server's message after its own prefix.
    const auto said = by_kubectl.out.substr(by_kubectl.out.find("): ") + 3);
    const auto message = text(e.at("message"));
    EXPECT_NE(message.find(said.substr(0, said.find('\n'))), std::string::npos)
        << c.name << ": " << message << " | kubectl: " << by_kubectl.out;
  }
  auto e = engine.error("pods.exec", pod_params(ns.name(), "ghost"));
  EXPECT_EQ(text(e.at("message")), R"(Command execution failed: pod ghost not found: pods "ghost" not found)");
}

// KWOK's own Exec object for the pod: every command in app fails to start
// (its working directory does not exist), which is how a container without
// any of the shells answers; sidecar runs commands as usual.
std::string shell_less_app(const std::string& name) {
  std::string security = ::getuid() == 0 ? R"(,"securityContext":{"runAsUser":65534,"runAsGroup":65534})" : "";
  return R"({"apiVersion":"kwok.x-k8s.io/v1alpha1","kind":"Exec","metadata":{"name":")" + name +
         R"("},"spec":{"execs":[{"containers":["app"],"local":{"workDir":"/no-such-dir-lumavane"}},)"
         R"({"containers":["sidecar"],"local":{"workDir":")" +
         env().value("LUMAVANE_EXEC_WORKDIR") + "\"" + security + "}}]}}";
}

TEST_F(PodActions, ExecWithoutAnyShellAnswersTheMinimalImageHelp) {
  TestNamespace ns(kubectl(), "pa-it-exec-minimal");
  make_running(ns.name(), "distroless", pod("distroless"));
  ASSERT_EQ(kubectl().apply(ns.name(), shell_less_app("distroless")).status, 0);
  EngineSession engine(env().kubeconfig_admin());
  const std::string help =
      "Distroless or minimal container: No shell environment (/bin/sh, /bin/bash, /bin/ash) found in container "
      "'app'.\n\n"
      "\u2022 Container 'app' only includes compiled application binaries without standard shell tools (ls, ps).\n"
      "\u2022 Alternative container(s) in this pod: sidecar (try selecting from container dropdown above)\n"
      "\u2022 To run full diagnostic tools, attach an ephemeral debug container:\n"
      "  kubectl debug -it -n " +
      ns.name() + " distroless --image=busybox --target=app\n";

  // KWOK takes the Exec object up on its own time.
  bj::value r;
  EXPECT_TRUE(eventually(
      [&] {
        r = engine.result("pods.exec", pod_params(ns.name(), "distroless", R"("command":["/bin/bash","-c","ls"])"));
        return r.is_object() && text(r.at("stderr")) == help;
      },
      20s))
      << r;
  EXPECT_EQ(text(r.at("stdout")), "");
  EXPECT_EQ(r.at("exitCode"), 1);

  // The default command in the first container, found without naming it.
  auto first = engine.result("pods.exec", pod_params(ns.name(), "distroless"));
  EXPECT_EQ(text(first.at("stderr")), help);

  // A command that is no shell gets the runtime's text, not the help.
  auto bare = engine.result("pods.exec", pod_params(ns.name(), "distroless", R"("command":["ls","/"])"));
  EXPECT_EQ(bare.at("exitCode"), 1);
  EXPECT_NE(text(bare.at("stderr")).find("no such file or directory"), std::string::npos) << bare;

  auto sidecar = engine.result(
      "pods.exec",
      pod_params(ns.name(), "distroless", R"("container":"sidecar","command":["/bin/sh","-c","echo ok"])"));
  EXPECT_EQ(text(sidecar.at("stdout")), "ok\n");
  EXPECT_EQ(sidecar.at("exitCode"), 0) << sidecar;
}

// Plays the kubelet for ephemeral containers: once the pod has an ephemeral
// container without a status, other than those `older` names (there before
// the call it waits for), reports `state` for it (beside the statuses
// already there) and answers its name.
std::future<std::string> report_new_debug_container(const Kubectl& kubectl, const std::string& ns,
                                                    const std::string& pod_name, const std::string& state,
                                                    std::vector<std::string> older = {}) {
  return std::async(std::launch::async, [&kubectl, ns, pod_name, state, older = std::move(older)] {
    std::string name;
    bj::array statuses;
    eventually(
        [&] {
          auto p = kubectl.get(ns, "pod " + pod_name);
          if (p.is_null()) return false;
          const auto* spec = p.at("spec").as_object().if_contains("ephemeralContainers");
          const auto* known = p.at("status").as_object().if_contains("ephemeralContainerStatuses");
          statuses = known ? known->as_array() : bj::array();
          if (!spec) return false;
          for (const auto& c : spec->as_array()) {
            bool reported = false;
            for (const auto& s : statuses) reported = reported || s.at("name") == c.at("name");
            const auto candidate = text(c.at("name"));
            if (!reported && std::find(older.begin(), older.end(), candidate) == older.end()) name = candidate;
          }
          return !name.empty();
        },
        15s);
    if (name.empty()) return name;
    statuses.push_back(bj::object{{"name", name},
                                  {"image", "busybox:stable-musl"},
                                  {"imageID", ""},
                                  {"ready", false},
                                  {"restartCount", 0},
                                  {"state", bj::parse(state)}});
    bj::value patch = {{"status", {{"ephemeralContainerStatuses", statuses}}}};
    auto r = kubectl("patch pod -n " + shell_quote(ns) + " " + shell_quote(pod_name) +
                     " --subresource=status --type=merge -p " + shell_quote(bj::serialize(patch)));
    EXPECT_EQ(r.status, 0) << r.out;
    return name;
  });
}

const std::regex kDebugName(R"(debug-app-\d{1,4})");

TEST_F(PodActions, DebugContainerIsAttachedAwaitedAndReused) {
  TestNamespace ns(kubectl(), "pa-it-debug");
  make_running(ns.name(), "target", pod("target"));
  EngineSession engine(env().kubeconfig_admin());

  // Nothing reports the container's state: it is still starting when the
  // wait ends.
  auto started = std::chrono::steady_clock::now();
  auto pending =
      engine.result("pods.launchDebugContainer", pod_params(ns.name(), "target", R"("targetContainer":"app")"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 7s);
  const std::string first = text(pending.at("containerName"));
  EXPECT_TRUE(std::regex_match(first, kDebugName)) << first;
  EXPECT_EQ(bj::serialize(pending), R"({"containerName":")" + first +
                                        R"(","success":true,"message":"Debug container ')" + first +
                                        R"x(' created (image pull in progress)"})x");
  auto p = kubectl().get(ns.name(), "pod target");
  ASSERT_FALSE(p.is_null());
  const auto& added = p.at("spec").at("ephemeralContainers").at(0).as_object();
  EXPECT_EQ(text(added.at("name")), first);
  EXPECT_EQ(added.at("image"), "busybox:stable-musl");
  EXPECT_EQ(added.at("command"), bj::array{"sh"});
  EXPECT_EQ(added.at("stdin"), true);
  EXPECT_EQ(added.at("tty"), true);
  EXPECT_EQ(added.at("targetContainerName"), "app");
  EXPECT_EQ(added.at("terminationMessagePolicy"), "File");
  EXPECT_EQ(added.at("imagePullPolicy"), "IfNotPresent");

  // A waiting container is not reused; this one becomes ready while awaited.
  // The first one stays unreported: the engine must not take it for ready.
  auto kubelet = report_new_debug_container(kubectl(), ns.name(), "target",
                                            R"({"running":{"startedAt":"2026-01-01T00:00:00Z"}})", {first});
  auto ready =
      engine.result("pods.launchDebugContainer",
                    pod_params(ns.name(), "target", R"("targetContainer":"app","image":"registry.example/tools:1")"));
  const std::string second = kubelet.get();
  EXPECT_NE(second, first);
  EXPECT_EQ(bj::serialize(ready), R"({"containerName":")" + second +
                                      R"(","success":true,"message":"Debug container ')" + second + R"(' is ready"})");

  // The running one serves its own target and a request without one.
  for (const char* extra : {R"("targetContainer":"app")", R"("targetContainer":"")"}) {
    EXPECT_EQ(bj::serialize(engine.result("pods.launchDebugContainer", pod_params(ns.name(), "target", extra))),
              R"({"containerName":")" + second + R"(","success":true,"message":"Reusing active debug container ')" +
                  second + R"('"})")
        << extra;
  }
  p = kubectl().get(ns.name(), "pod target");
  EXPECT_EQ(p.at("spec").at("ephemeralContainers").as_array().size(), 2u) << "a reuse added a container";
  EXPECT_EQ(p.at("spec").at("ephemeralContainers").at(1).at("image"), "registry.example/tools:1");

  auto missing = engine.error("pods.launchDebugContainer", pod_params(ns.name(), "ghost"));
  EXPECT_EQ(text(missing.at("message")),
            R"(Failed to launch debug container: failed to fetch pod ghost: pods "ghost" not found)");
}

TEST_F(PodActions, DebugContainerThatCannotRunIsAFailureWithItsReason) {
  TestNamespace ns(kubectl(), "pa-it-debug-fail");
  make_running(ns.name(), "target", pod("target"));
  EngineSession engine(env().kubeconfig_admin());

  const struct {
    const char* target;
    const char* state;
    const char* reason;
  } cases[] = {
      {"sidecar", R"({"waiting":{"reason":"ImagePullBackOff","message":"Back-off pulling image \"nope:1\""}})",
       R"(ImagePullBackOff: Back-off pulling image "nope:1")"},
      {"app", R"({"terminated":{"exitCode":1,"reason":"Error"}})", "terminated: Error"},
      {"", R"({"waiting":{"reason":"CrashLoopBackOff","message":"back-off 10s restarting"}})",
       "CrashLoopBackOff: back-off 10s restarting"},
  };
  for (const auto& c : cases) {
    auto kubelet = report_new_debug_container(kubectl(), ns.name(), "target", c.state);
    auto e = engine.error("pods.launchDebugContainer",
                          pod_params(ns.name(), "target", std::string(R"("targetContainer":")") + c.target + "\""));
    EXPECT_FALSE(kubelet.get().empty()) << c.target;
    EXPECT_EQ(e.at("code"), -32603) << c.target;
    EXPECT_EQ(text(e.at("message")),
              std::string("Failed to launch debug container: debug container failed: ") + c.reason)
        << c.target;
  }
}

TEST_F(PodActions, RestrictedUserGetsTheRefusalsAsAnswersOrErrors) {
  const auto ns = env().restricted_namespace();
  const std::string user = env().value("LUMAVANE_RESTRICTED_USER");
  const std::string name = "pa-it-guarded-" + std::to_string(::getpid());
  make_running(ns, name, pod(name));
  EngineSession engine(env().kubeconfig_restricted());

  // The user may read the pod but not exec in it: the refusal is a failed
  // method in its class, and no shell fall-back hides it behind the help.
  auto r = engine.error("pods.exec", pod_params(ns, name));
  EXPECT_EQ(r.at("code"), "K8S_FORBIDDEN") << r;
  EXPECT_EQ(text(r.at("message")), "Command execution failed: pods \"" + name + "\" is forbidden: User \"" + user +
                                       "\" cannot get resource \"pods/exec\" in API group \"\" in the namespace \"" +
                                       ns + "\"");

  const struct {
    const char* method;
    std::string message;
  } refusals[] = {
      {"pods.delete", "Failed to delete pod: failed to delete pod " + name + ": pods \"" + name +
                          "\" is forbidden: User \"" + user +
                          "\" cannot delete resource \"pods\" in API group \"\" "
                          "in the namespace \"" +
                          ns + "\""},
      {"pods.restart", "Failed to restart pod: failed to terminate pod " + name + ": pods \"" + name +
                           "\" is forbidden: User \"" + user +
                           "\" cannot delete resource \"pods\" in API group \"\" "
                           "in the namespace \"" +
                           ns + "\""},
      {"pods.launchDebugContainer",
       "Failed to launch debug container: failed to attach ephemeral debug container: "
       "pods \"" +
           name + "\" is forbidden: User \"" + user +
           "\" cannot update resource \"pods/ephemeralcontainers\" in API group \"\" "
           "in the namespace \"" +
           ns + "\""},
  };
  for (const auto& c : refusals) {
    auto e = engine.error(c.method, pod_params(ns, name));
    EXPECT_EQ(e.at("code"), "K8S_FORBIDDEN") << c.method;
    EXPECT_EQ(text(e.at("message")), c.message) << c.method;
  }
  EXPECT_FALSE(kubectl().get(ns, "pod " + name).is_null()) << "a refused action changed the pod";
  kubectl()("delete pod -n " + shell_quote(ns) + " " + shell_quote(name) + " --wait=false");
}

// The overview of the test's namespace is cached: fresh for 2.5 s, and kept
// afterwards for a cluster that stops answering. Each step calls a pod
// action and then cuts the engine off the API server: the next overview is
// the cached one when the action left it, and an error when it dropped it,
// however long a loaded machine took over the step.
TEST_F(PodActions, OnlySuccessfulChangesDropTheCachedOverview) {
  TestNamespace ns(kubectl(), "pa-it-overview");
  make_running(ns.name(), "keep", pod("keep"));
  make_running(ns.name(), "gone", pod("gone"));
  const auto [host, port] = api_server_address();
  test_cluster::SeverableRelay front(host, port);
  const auto scratch = std::filesystem::temp_directory_path() / ("pa-it-overview-" + std::to_string(::getpid()));
  const auto kubeconfig = kubeconfig_watching_nothing(env().kubeconfig_admin(), scratch);
  ASSERT_TRUE(reach_cluster_through(kubeconfig, front.port()));
  EngineSession engine(kubeconfig);
  const std::string context = std::string(R"("contextName":")") + kAdminContext + "\"";
  const std::string overview = R"({"namespace":")" + ns.name() + "\"," + context + "}";

  const struct {
    const char* method;
    std::string params;
    bool drops;
  } steps[] = {
      {"pods.exec", pod_params(ns.name(), "keep", R"("command":["true"],)" + context), false},
      {"pods.delete", pod_params(ns.name(), "ghost", context), false},
      {"pods.restart", pod_params(ns.name(), "ghost", context), false},
      {"pods.restart", pod_params(ns.name(), "keep", context), true},
      {"pods.delete", pod_params(ns.name(), "gone", R"("gracePeriodSeconds":0,)" + context), true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.params);
    front.restore();
    // Cached now, if it was not already.
    ASSERT_TRUE(engine.call("clusters.overview", overview).contains("result"));
    engine.call(step.method, step.params);
    front.cut();
    const auto after = engine.call("clusters.overview", overview);
    EXPECT_EQ(after.contains("result"), !step.drops)
        << (step.drops ? "left" : "dropped") << " the cached overview: " << bj::serialize(after);
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace
}  // namespace lumavane::workloads_it
