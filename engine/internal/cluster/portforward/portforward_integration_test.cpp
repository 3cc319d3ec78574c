// Port-forward sessions through the real engine against the local test
// cluster, whose pods' ports reach the cluster's echo server unless a KWOK
// PortForward object of the test sends them elsewhere. Every test works in
// a Kubernetes namespace of its own.

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "support/refusing_port.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::portforward_it {
namespace {

using namespace workloads_it;
namespace asio = boost::asio;
using asio::ip::tcp;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }
std::int64_t number(const bj::value& v) { return v.is_int64() ? v.as_int64() : -1; }

// Sends `bytes`, ends its output and reads the answer to its end.
std::string round_trip(std::uint16_t port, const std::string& bytes) {
  asio::io_context io;
  tcp::socket s(io);
  s.connect({asio::ip::address_v4::loopback(), port});
  std::thread writer([&] {
    boost::system::error_code ec;
    asio::write(s, asio::buffer(bytes), ec);
    s.shutdown(tcp::socket::shutdown_send, ec);
  });
  std::string back;
  boost::system::error_code ec;
  // The echo server answers what it got; the stream's end comes once the
  // forward has seen the pod side quiet, so read exactly what was sent.
  back.resize(bytes.size());
  asio::read(s, asio::buffer(back), ec);
  writer.join();
  if (ec) back.clear();
  return back;
}

bool refuses(std::uint16_t port) {
  asio::io_context io;
  tcp::socket s(io);
  boost::system::error_code ec;
  s.connect({asio::ip::address_v4::loopback(), port}, ec);
  return ec == asio::error::connection_refused;
}

class PortForwards : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
    engine_ = std::make_unique<EngineSession>(env().kubeconfig_admin());
  }
  void TearDown() override {
    engine_.reset();
    kubectl_.reset();
  }
  Kubectl& kubectl() { return *kubectl_; }
  EngineSession& engine() { return *engine_; }

  void apply(const std::string& ns, const std::string& manifest) {
    auto r = kubectl().apply(ns, manifest);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // A Running pod `name` whose container "app" names its port 8080 "http".
  void make_pod(const std::string& ns, const std::string& name, const std::string& labels = R"({"app":"web"})") {
    apply(ns, R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name + R"(","labels":)" + labels +
                  R"(},"spec":{"containers":[{"name":"app","image":"registry.example/app:1",)"
                  R"("ports":[{"name":"http","containerPort":8080}]}]}})");
    ASSERT_TRUE(eventually([&] {
      auto pod = kubectl().get(ns, "pod " + name);
      return pod.is_object() && text(pod.at("status").as_object().at("phase")) == "Running";
    }));
  }
  // The first ready pod of the Service's Endpoints object, "none" while it
  // has none, "" until the object is there. (kubectl warns on stderr that
  // Endpoints are deprecated, so only its output is read.)
  std::string ready_endpoint(const std::string& ns, const std::string& service) {
    auto r = test_cluster::patiently("kubectl --kubeconfig " + shell_quote(env().kubeconfig_admin()) + " get -n " +
                                     shell_quote(ns) + " endpoints " + shell_quote(service) +
                                     " -o 'jsonpath={.metadata.name}:{.subsets[0].addresses[0].targetRef.name}'");
    if (r.status != 0 || r.out.empty()) return "";
    auto pod = r.out.substr(r.out.find(':') + 1);
    return pod.empty() ? "none" : pod;
  }
  bj::value start(const std::string& params) { return engine().result("portforwards.start", params); }
  bj::value session(const std::string& id) {
    const auto list = engine().result("portforwards.list", "");
    for (const auto& row : list.at("items").as_array()) {
      if (text(row.at("id")) == id) return row;
    }
    return nullptr;
  }
  std::string start_error(const std::string& params, const std::string& code = "K8S_CONNECTION_FAILED") {
    auto e = engine().error("portforwards.start", params);
    EXPECT_EQ(text(e.at("code")), code) << bj::serialize(e);
    return text(e.at("message"));
  }

  std::unique_ptr<Kubectl> kubectl_;
  std::unique_ptr<EngineSession> engine_;
};

TEST_F(PortForwards, APodPortIsRelayedAndCountedBothWays) {
  TestNamespace ns(kubectl(), "pf-it-pod");
  make_pod(ns.name(), "web-0");
  auto s = start(R"({"namespace":")" + ns.name() +
                 R"(","targetKind":" Pod ","targetName":"web-0","remotePort":8080,)"
                 R"("address":"localhost"})");
  ASSERT_TRUE(s.is_object());
  const auto port = static_cast<std::uint16_t>(number(s.at("localPort")));
  EXPECT_GT(port, 0);
  EXPECT_EQ(text(s.at("address")), "127.0.0.1");
  EXPECT_EQ(text(s.at("targetKind")), "pod");
  EXPECT_EQ(text(s.at("targetPod")), "web-0");
  EXPECT_EQ(number(s.at("remotePort")), 8080);
  EXPECT_EQ(text(s.at("status")), "active");
  EXPECT_EQ(text(s.at("contextName")), kAdminContext);
  EXPECT_EQ(text(s.at("id")).rfind("pf-", 0), 0u);
  EXPECT_FALSE(s.as_object().contains("lastError"));

  const std::string first(200 * 1024, 'a');
  const std::string second = "second connection";
  EXPECT_EQ(round_trip(port, first), first);
  EXPECT_EQ(round_trip(port, second), second);

  const auto id = text(s.at("id"));
  const auto total = static_cast<std::int64_t>(first.size() + second.size());
  ASSERT_TRUE(eventually([&] {
    auto row = session(id);
    return row.is_object() && number(row.at("bytesReceived")) == total && number(row.at("activeConnections")) == 0;
  })) << bj::serialize(session(id));
  auto row = session(id);
  EXPECT_EQ(number(row.at("bytesSent")), total);
  EXPECT_EQ(number(row.at("totalConnections")), 2);
  EXPECT_EQ(number(engine().result("networking.counts", "").at("activePortForwards")), 1);
}

TEST_F(PortForwards, AServiceLeadsToItsReadyPodAndItsNamedTargetPort) {
  TestNamespace ns(kubectl(), "pf-it-svc");
  make_pod(ns.name(), "web-0");
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"web"},)"
                   R"("spec":{"selector":{"app":"web"},"ports":[{"port":80,"targetPort":"http"}]}})");
  // The endpoints controller fills the Endpoints object a moment later.
  ASSERT_TRUE(eventually([&] { return ready_endpoint(ns.name(), "web") == "web-0"; }));
  auto derived = start(R"({"namespace":")" + ns.name() + R"(","targetName":"web"})");
  ASSERT_TRUE(derived.is_object());
  EXPECT_EQ(text(derived.at("targetKind")), "service");
  EXPECT_EQ(text(derived.at("targetPod")), "web-0");
  EXPECT_EQ(number(derived.at("remotePort")), 8080);
  const auto port = static_cast<std::uint16_t>(number(derived.at("localPort")));
  EXPECT_EQ(round_trip(port, "through the service"), "through the service");

  // A port given in the request is the pod port as it is.
  auto given =
      start(R"({"namespace":")" + ns.name() + R"(","targetKind":"service","targetName":"web","remotePort":80})");
  ASSERT_TRUE(given.is_object());
  EXPECT_EQ(number(given.at("remotePort")), 80);

  EXPECT_EQ(start_error(R"({"namespace":")" + ns.name() + R"(","targetName":"missing"})", "K8S_NOT_FOUND"),
            "Failed to start port forward: failed to get service missing: services \"missing\" not found");
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"nobody"},)"
                   R"("spec":{"selector":{"app":"nothing"},"ports":[{"port":80}]}})");
  ASSERT_TRUE(eventually([&] { return ready_endpoint(ns.name(), "nobody") == "none"; }));
  EXPECT_EQ(start_error(R"({"namespace":")" + ns.name() + R"(","targetName":"nobody"})"),
            "Failed to start port forward: service nobody has no ready pod endpoints");
}

TEST_F(PortForwards, APodThatGoesStopsItsSession) {
  TestNamespace ns(kubectl(), "pf-it-gone");
  make_pod(ns.name(), "web-0");
  auto s = start(R"({"namespace":")" + ns.name() + R"(","targetKind":"pod","targetName":"web-0","remotePort":8080})");
  ASSERT_TRUE(s.is_object());
  const auto id = text(s.at("id"));
  const auto port = static_cast<std::uint16_t>(number(s.at("localPort")));
  EXPECT_EQ(round_trip(port, "before"), "before");

  auto r = kubectl()("delete pod -n " + ns.name() + " web-0 --wait=false");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(eventually([&] { return text(session(id).at("status")) == "stopped"; })) << bj::serialize(session(id));
  auto row = session(id);
  EXPECT_NE(text(row.at("lastError")).find("pod web-0 "), std::string::npos) << bj::serialize(row);
  // Stopped is said before the listener is closed, a moment after.
  EXPECT_TRUE(eventually([&] { return test_cluster::refuses_while_held(port); }));
  EXPECT_EQ(number(engine().result("networking.counts", "").at("activePortForwards")), 0);
}

TEST_F(PortForwards, AFailedConnectionIsRecordedAndTheSessionGoesOn) {
  TestNamespace ns(kubectl(), "pf-it-refused");
  make_pod(ns.name(), "web-0");
  // A closed port as the pod's forward target.
  test_cluster::RefusingPort refusing;
  const auto closed = refusing.port();
  apply(ns.name(), R"({"apiVersion":"kwok.x-k8s.io/v1alpha1","kind":"PortForward","metadata":{"name":"web-0"},)"
                   R"("spec":{"forwards":[{"target":{"address":"127.0.0.1","port":)" +
                       std::to_string(closed) + "}}]}}");
  auto s = start(R"({"namespace":")" + ns.name() + R"(","targetKind":"pod","targetName":"web-0","remotePort":8080})");
  ASSERT_TRUE(s.is_object());
  const auto id = text(s.at("id"));
  const auto port = static_cast<std::uint16_t>(number(s.at("localPort")));
  // KWOK reads the PortForward object a moment later; until then the echo server answers.
  ASSERT_TRUE(eventually([&] {
    round_trip(port, "ping");
    auto row = session(id);
    return row.as_object().contains("lastError");
  })) << bj::serialize(session(id));
  auto row = session(id);
  EXPECT_NE(text(row.at("lastError")).find(std::to_string(closed)), std::string::npos) << bj::serialize(row);
  EXPECT_EQ(text(row.at("status")), "active");
  EXPECT_FALSE(refuses(port));
}

TEST_F(PortForwards, StoppingTwiceGivesTheSameStoppedSessionListedAfterActiveOnes) {
  TestNamespace ns(kubectl(), "pf-it-stop");
  make_pod(ns.name(), "web-0");
  const std::string params =
      R"({"namespace":")" + ns.name() + R"(","targetKind":"pod","targetName":"web-0","remotePort":8080})";
  auto first = start(params);
  ASSERT_TRUE(first.is_object());
  const auto id = text(first.at("id"));
  const auto port = number(first.at("localPort"));

  auto stopped = engine().result("portforwards.stop", R"({"id":")" + id + R"("})");
  EXPECT_EQ(text(stopped.at("status")), "stopped");
  EXPECT_EQ(engine().result("portforwards.stop", R"({"id":")" + id + R"("})"), stopped);

  // Its local port is free at once: a new session takes it.
  auto again =
      start(R"({"namespace":")" + ns.name() +
            R"(","targetKind":"pod","targetName":"web-0","remotePort":8080,"localPort":)" + std::to_string(port) + "}");
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(number(again.at("localPort")), port);
  EXPECT_NE(text(again.at("id")), id);
  auto other = start(params);
  ASSERT_TRUE(other.is_object());

  auto items = engine().result("portforwards.list", "").at("items").as_array();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(text(items[0].at("status")), "active");
  EXPECT_EQ(text(items[1].at("status")), "active");
  EXPECT_EQ(text(items[2].at("id")), id);

  // A port that is taken: nothing is started and nothing is listed.
  EXPECT_EQ(start_error(R"({"namespace":")" + ns.name() +
                        R"(","targetKind":"pod","targetName":"web-0","remotePort":8080,"localPort":)" +
                        std::to_string(port) + "}")
                .rfind("Failed to start port forward: failed to listen on 127.0.0.1:" + std::to_string(port) + ": ", 0),
            0u);
  EXPECT_EQ(engine().result("portforwards.list", "").at("items").as_array().size(), 3u);
  EXPECT_EQ(text(engine().error("portforwards.stop", R"({"id":"pf-none"})").at("message")),
            "Failed to stop port forward: port forward pf-none not found");
}

// The restricted identity may read pods in its namespace but not forward
// to them: the start fails with the server's refusal and nothing is listed.
TEST_F(PortForwards, AForwardTheServerRefusesIsNotStarted) {
  const std::string ns = "lumavane-restricted";
  const std::string pod = "pf-it-refused-" + std::to_string(::getpid());
  struct PodGuard {
    Kubectl& k;
    std::string ns, name;
    ~PodGuard() { k("delete pod -n " + ns + " " + name + " --wait=false --ignore-not-found"); }
  } guard{kubectl(), ns, pod};
  make_pod(ns, pod);
  Kubectl restricted(env().kubeconfig_restricted());
  ASSERT_EQ(restricted("auth can-i get pods -n " + ns).out, "yes\n");
  ASSERT_EQ(restricted("auth can-i get pods --subresource=portforward -n " + ns).out, "no\n");

  EngineSession engine(env().kubeconfig_restricted());
  auto e = engine.error("portforwards.start", R"({"namespace":")" + ns + R"(","targetKind":"pod","targetName":")" +
                                                  pod + R"(","remotePort":8080})");
  const auto why = text(e.at("message"));
  EXPECT_EQ(text(e.at("code")), "K8S_FORBIDDEN");
  EXPECT_EQ(why.rfind("Failed to start port forward: ", 0), 0u) << why;
  EXPECT_NE(why.find(R"(cannot get resource "pods/portforward" in API group "" in the namespace ")" + ns + "\""),
            std::string::npos)
      << why;
  EXPECT_TRUE(engine.result("portforwards.list", "").at("items").as_array().empty());
}

// A pod on a node of the test's own, whose kubelet endpoint is KWOK's until
// the test points it at a refusing port: from then on the API server cannot
// reach the node. A connection it cannot carry is not counted, and a new
// start fails with the server's reason instead of giving a session whose
// every connection closes.
TEST_F(PortForwards, ANodeTheServerCannotReachIsNeitherCountedNorStarted) {
  TestNamespace ns(kubectl(), "pf-it-far");
  const std::string node = "pf-it-node-" + std::to_string(::getpid());
  // No kubelet confirms the pod's deletion: it is forced, so the namespace
  // goes at once.
  struct Guard {
    Kubectl& k;
    std::string ns, node;
    ~Guard() {
      k("delete pod -n " + ns + " far --force --grace-period=0 --ignore-not-found");
      k("delete node " + node + " --wait=false --ignore-not-found");
    }
  } guard{kubectl(), ns.name(), node};
  const auto kubelet_port = [&](unsigned port) {
    auto r = kubectl()("patch node " + node + " --subresource=status --type=merge -p " +
                       shell_quote(R"({"status":{"addresses":[{"type":"InternalIP","address":"127.0.0.1"}],)"
                                   R"("daemonEndpoints":{"kubeletEndpoint":{"Port":)" +
                                   std::to_string(port) + "}}}}"));
    ASSERT_EQ(r.status, 0) << r.out;
  };
  apply("", R"({"apiVersion":"v1","kind":"Node","metadata":{"name":")" + node + R"("}})");
  kubelet_port(static_cast<unsigned>(std::stoul(env().value("LUMAVANE_KUBELET_PORT"))));
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"far"},"spec":{"nodeName":")" + node +
                       R"(","tolerations":[{"operator":"Exists"}],"containers":[{"name":"c","image":"far:test"}]}})");
  auto patched = kubectl()("-n " + ns.name() + " patch pod far --subresource=status --type=merge -p " +
                           shell_quote(R"({"status":{"phase":"Running"}})"));
  ASSERT_EQ(patched.status, 0) << patched.out;
  const std::string params =
      R"({"namespace":")" + ns.name() + R"(","targetKind":"pod","targetName":"far","remotePort":8080})";
  auto s = start(params);
  ASSERT_TRUE(s.is_object());
  const auto id = text(s.at("id"));
  const auto port = static_cast<std::uint16_t>(number(s.at("localPort")));
  EXPECT_EQ(round_trip(port, "near"), "near");

  test_cluster::RefusingPort refusing;
  kubelet_port(refusing.port());
  const auto refused = "error dialing backend: dial tcp 127.0.0.1:" + std::to_string(refusing.port());
  // The API server reads the node anew for each stream.
  ASSERT_TRUE(eventually([&] {
    round_trip(port, "far");
    auto row = session(id);
    return row.is_object() &&
           text(row.as_object().if_contains("lastError") ? row.at("lastError") : bj::value()).find(refused) !=
               std::string::npos;
  })) << bj::serialize(session(id));
  // Connections made before the API server saw the change may have gone
  // through; one it refuses adds nothing.
  const auto reached = number(session(id).at("totalConnections"));
  EXPECT_GE(reached, 1);
  EXPECT_EQ(round_trip(port, "far"), "");
  auto row = session(id);
  EXPECT_EQ(number(row.at("totalConnections")), reached) << bj::serialize(row);
  EXPECT_EQ(text(row.at("status")), "active");

  const auto why = start_error(params);
  EXPECT_EQ(why.rfind("Failed to start port forward: ", 0), 0u) << why;
  EXPECT_NE(why.find(refused), std::string::npos) << why;
  EXPECT_EQ(engine().result("portforwards.list", "").at("items").as_array().size(), 1u);
}

TEST_F(PortForwards, PodTargetsMustRunAndNameTheirPort) {
  TestNamespace ns(kubectl(), "pf-it-pending");
  make_pod(ns.name(), "web-0");
  // No node matches, so the pod stays Pending.
  apply(ns.name(),
        R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"waiting"},"spec":{)"
        R"("nodeSelector":{"no-such-label":"x"},"containers":[{"name":"app","image":"registry.example/app:1"}]}})");
  EXPECT_EQ(
      start_error(R"({"namespace":")" + ns.name() + R"(","targetKind":"pod","targetName":"waiting","remotePort":80})"),
      "Failed to start port forward: pod waiting is not Running");
  EXPECT_EQ(start_error(R"({"namespace":")" + ns.name() + R"(","targetKind":"pod","targetName":"web-0"})"),
            "Failed to start port forward: remotePort is required for pod targets");
  EXPECT_EQ(
      start_error(R"({"namespace":")" + ns.name() + R"(","targetKind":"pod","targetName":"web-0","remotePort":70000})"),
      "Failed to start port forward: remotePort must be between 1 and 65535");
  EXPECT_EQ(
      start_error(R"({"namespace":")" + ns.name() + R"(","targetKind":"pod","targetName":"absent","remotePort":80})",
                  "K8S_NOT_FOUND"),
      "Failed to start port forward: failed to get pod absent: pods \"absent\" not found");
  EXPECT_TRUE(engine().result("portforwards.list", "").at("items").as_array().empty());
}

}  // namespace
}  // namespace lumavane::portforward_it
