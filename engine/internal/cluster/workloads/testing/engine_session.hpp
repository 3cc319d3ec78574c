#pragma once
// The real engine binary for the workload integration tests: started with a
// temporary home directory and one kubeconfig file, called one method at a
// time, and a kubectl on the admin kubeconfig to arrange and inspect the
// cluster around it.

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"

namespace lumavane::workloads_it {

namespace bj = boost::json;
using namespace std::chrono_literals;

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Output and exit status of a shell command.
using Run = test_cluster::CommandRun;

inline Run run(const std::string& command) {
  Run r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

// kubectl as the cluster's administrator, patient with a slow server.
class Kubectl {
 public:
  explicit Kubectl(std::string kubeconfig) : kubeconfig_(std::move(kubeconfig)) {}

  Run operator()(const std::string& args) const {
    return test_cluster::patiently("kubectl --kubeconfig " + shell_quote(kubeconfig_) + " " + args + " 2>&1");
  }
  // Applies a manifest given as text.
  Run apply(const std::string& ns, const std::string& manifest) const {
    return test_cluster::patiently("printf '%s' " + shell_quote(manifest) + " | kubectl --kubeconfig " +
                                   shell_quote(kubeconfig_) + " apply -n " + shell_quote(ns) + " -f - 2>&1");
  }
  // The object as JSON; null when it cannot be read (gone, say).
  bj::value get(const std::string& ns, const std::string& what) const {
    auto r = (*this)("get -n " + shell_quote(ns) + " " + what + " -o json");
    if (r.status != 0) return nullptr;
    boost::system::error_code ec;
    auto v = bj::parse(r.out, ec);
    return ec ? bj::value(nullptr) : v;
  }

 private:
  std::string kubeconfig_;
};

// Polls `ready` every 200 ms until it holds or `limit` passes.
template <class Check>
bool eventually(Check ready, std::chrono::milliseconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(200ms);
  }
  return ready();
}

// The context the test cluster's admin kubeconfig names.
inline constexpr const char* kAdminContext = "lumavane-admin";

// A copy of `kubeconfig` (in `dir`) whose current context is a server on a
// closed port. The engine's live watches follow the current context, and
// each burst of pod changes they see drops that context's cached overview;
// tests that tell a cached overview from a new one run the engine on this
// copy and name kAdminContext in their calls.
inline std::string kubeconfig_watching_nothing(const std::string& kubeconfig, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  auto copy = (dir / "quiet-watch.kubeconfig").string();
  std::filesystem::copy_file(kubeconfig, copy, std::filesystem::copy_options::overwrite_existing);
  const std::string k = "kubectl --kubeconfig " + shell_quote(copy) + " config ";
  for (const std::string& args :
       {std::string("set-cluster quiet --server=https://127.0.0.1:1"),
        "set-context quiet --cluster=quiet --user=" + std::string(kAdminContext), std::string("use-context quiet")}) {
    auto r = run(k + args + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
  }
  return copy;
}

// The test cluster's API server as host and port, for a front of it.
inline std::pair<std::string, unsigned short> api_server_address() {
  const auto server = test_cluster::ClusterEnv::get().server();  // https://host:port
  const auto host_at = server.find("://") + 3, port_at = server.rfind(':');
  return {server.substr(host_at, port_at - host_at),
          static_cast<unsigned short>(std::stoi(server.substr(port_at + 1)))};
}

// Points `kubeconfig` at a front of the test cluster's API server on
// 127.0.0.1:`port` instead of the server itself; false when the file names
// no such server.
inline bool reach_cluster_through(const std::string& kubeconfig, unsigned short port) {
  std::string text;
  {
    std::ifstream in(kubeconfig);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto server = test_cluster::ClusterEnv::get().server();
  const auto front = "https://127.0.0.1:" + std::to_string(port);
  bool found = false;
  for (auto at = text.find(server); at != std::string::npos; at = text.find(server, at + front.size())) {
    text.replace(at, server.size(), front);
    found = true;
  }
  std::ofstream(kubeconfig) << text;
  return found;
}

class EngineSession {
 public:
  explicit EngineSession(const std::string& kubeconfig)
      : home_(make_home()),
        engine_(engine::testing::EngineProcess::Options{LUMAVANE_ENGINE_BINARY, {"--kubeconfig", kubeconfig}}) {}
  // The engine must end cleanly once its input closes: a crash at exit, or a
  // sanitizer's finding at any time, shows here as a failing status.
  ~EngineSession() {
    engine_.close_stdin();
    const auto status = engine_.wait(60s);
    if (!status) {
      ADD_FAILURE() << "the engine still runs a minute after its input closed; its log:\n" << engine_.log();
    } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      ADD_FAILURE() << "the engine ended with wait status " << *status << "; its log:\n" << engine_.log();
    }
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // The whole reply object ({"result": ...} or {"error": ...}) of one call.
  bj::object call(const std::string& method, const std::string& params) {
    const int id = ++next_id_;
    std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + "\"";
    if (!params.empty()) line += R"(,"params":)" + params;
    line += "}\n";
    if (!engine_.send(line)) return {{"error", "engine input closed"}};
    while (auto reply = engine_.read_line(30s)) {
      auto v = bj::parse(*reply);
      // Notifications (no id) come on the same output; they are skipped.
      const auto* reply_id = v.as_object().if_contains("id");
      if (reply_id && *reply_id == id) return v.as_object();
    }
    return {{"error", "no reply to " + method + "; engine log:\n" + engine_.log()}};
  }

  // The result of a call that must succeed.
  bj::value result(const std::string& method, const std::string& params) {
    auto reply = call(method, params);
    EXPECT_TRUE(reply.contains("result")) << method << " " << params << ": " << bj::serialize(reply);
    return reply.contains("result") ? reply.at("result") : bj::value();
  }

  // The error object of a call that must fail.
  bj::value error(const std::string& method, const std::string& params) {
    auto reply = call(method, params);
    EXPECT_TRUE(reply.contains("error")) << method << " " << params << ": " << bj::serialize(reply);
    return reply.contains("error") ? reply.at("error") : bj::value();
  }

 private:
  // The engine keeps its data directory in the home directory.
  static std::string make_home() {
    auto dir = std::filesystem::temp_directory_path() / ("lumavane-wl-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("HOME", dir.c_str(), 1);
    return dir.string();
  }

  std::string home_;
  engine::testing::EngineProcess engine_;
  int next_id_ = 0;
};

// A namespace of one test's own, deleted (without waiting) at the end.
class TestNamespace {
 public:
  TestNamespace(const Kubectl& kubectl, std::string name) : kubectl_(kubectl), name_(std::move(name)) {
    kubectl_("delete namespace " + shell_quote(name_) + " --wait=true --ignore-not-found");
    EXPECT_EQ(test_cluster::ClusterEnv::get().create_namespace(name_), "");
  }
  ~TestNamespace() { kubectl_("delete namespace " + shell_quote(name_) + " --wait=false"); }
  const std::string& name() const { return name_; }

 private:
  const Kubectl& kubectl_;
  std::string name_;
};

}  // namespace lumavane::workloads_it
