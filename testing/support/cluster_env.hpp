// Access to the local test cluster from GoogleTest integration tests.
//
// testing/cluster/up writes an env file of shell-style KEY='VALUE' lines; CTest
// names it in LUMAVANE_CLUSTER_ENV. A test starts with
//
//   LUMAVANE_REQUIRE_CLUSTER();
//   const auto& cluster = lumavane::test_cluster::ClusterEnv::get();
//
// which skips the test when the cluster could not be built on this machine and
// fails it when the cluster should be there but its env file is not.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/patient_command.hpp"

namespace lumavane::test_cluster {

// A kubectl or harness command of a test, run again while it fails for a
// reason that passes (support/patient_command.hpp) with the texts the
// cluster's env file names; never an engine call a test judges.
inline CommandRun patiently(const std::string& command);

// Parses one shell-style line as up writes them: KEY=VALUE where VALUE may
// hold single-quoted parts ('\'' stands for a quote) and backslash escapes.
// Blank lines and comments give nullopt, and so does a malformed line.
inline std::optional<std::pair<std::string, std::string>> parse_env_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  const auto eq = line.find('=');
  if (line.empty() || line.front() == '#' || eq == std::string_view::npos || eq == 0) {
    return std::nullopt;
  }
  std::string key(line.substr(0, eq));
  for (char c : key) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return std::nullopt;
  }
  std::string value;
  for (std::size_t i = eq + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'') {
      const auto close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      value.append(line.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '\\' && i + 1 < line.size()) {
      value.push_back(line[++i]);
    } else {
      value.push_back(c);
    }
  }
  return std::make_pair(std::move(key), std::move(value));
}

inline std::map<std::string, std::string> parse_env(std::istream& in) {
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    if (auto entry = parse_env_line(line)) values[entry->first] = std::move(entry->second);
  }
  return values;
}

class ClusterEnv {
 public:
  // The env file named by LUMAVANE_CLUSTER_ENV, read once per process.
  static const ClusterEnv& get() {
    static const ClusterEnv env = load(std::getenv("LUMAVANE_CLUSTER_ENV"));
    return env;
  }

  static ClusterEnv load(const char* path) {
    ClusterEnv env;
    if (path == nullptr || *path == '\0') {
      env.unavailable_ =
          "LUMAVANE_CLUSTER_ENV is not set; run the test through ctest or point it at the env "
          "file of testing/cluster/up (scripts/dev-cluster up)";
      if (required_by_ci()) env.error_ = env.unavailable_ + " (CI=true requires the cluster)";
      return env;
    }
    env.path_ = path;
    std::ifstream in(path);
    if (!in) {
      env.error_ = "the cluster env file " + env.path_ + " cannot be read; did the lumavane_cluster fixture run?";
      return env;
    }
    env.values_ = parse_env(in);
    if (auto it = env.values_.find("LUMAVANE_CLUSTER_UNAVAILABLE"); it != env.values_.end()) {
      env.unavailable_ = "test cluster unavailable: " + it->second;
      // Under CI the cluster is required: no test may pass by skipping.
      if (required_by_ci()) env.error_ = env.unavailable_ + " (CI=true requires the cluster)";
    } else if (env.value("LUMAVANE_CLUSTER_SERVER").empty()) {
      env.error_ = "the cluster env file " + env.path_ + " names no LUMAVANE_CLUSTER_SERVER";
    }
    return env;
  }

  static bool required_by_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
  }

  // Set when the cluster should be there but is not: the test fails.
  const std::string& error() const { return error_; }
  // Set when the cluster cannot run on this machine: the test skips.
  const std::string& unavailable_reason() const { return unavailable_; }
  bool available() const { return error_.empty() && unavailable_.empty(); }
  const std::string& env_file() const { return path_; }

  // The value of any key of the env file; empty when it is missing.
  std::string value(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
  }

  std::string server() const { return value("LUMAVANE_CLUSTER_SERVER"); }
  std::string version() const { return value("LUMAVANE_CLUSTER_VERSION"); }
  std::string ca_file() const { return value("LUMAVANE_CLUSTER_CA_FILE"); }
  std::string kubeconfig_admin() const { return value("LUMAVANE_KUBECONFIG_ADMIN"); }
  std::string kubeconfig_restricted() const { return value("LUMAVANE_KUBECONFIG_RESTRICTED"); }
  std::string kubeconfig_token() const { return value("LUMAVANE_KUBECONFIG_TOKEN"); }
  std::string kubeconfig_exec() const { return value("LUMAVANE_KUBECONFIG_EXEC"); }
  std::string kubeconfig_all() const { return value("LUMAVANE_KUBECONFIG_ALL"); }
  // The view-only service account, with a token.
  std::string kubeconfig_view() const { return value("LUMAVANE_KUBECONFIG_VIEW"); }
  std::string restricted_namespace() const { return value("LUMAVANE_RESTRICTED_NAMESPACE"); }
  std::string bearer_token() const { return value("LUMAVANE_BEARER_TOKEN"); }
  std::string workdir() const { return value("LUMAVANE_CLUSTER_WORKDIR"); }
  std::string container_log_dir() const { return value("LUMAVANE_CONTAINER_LOG_DIR"); }
  int echo_port() const { return std::atoi(value("LUMAVANE_ECHO_PORT").c_str()); }

  std::vector<std::string> nodes() const {
    std::vector<std::string> names;
    std::stringstream list(value("LUMAVANE_CLUSTER_NODES"));
    for (std::string name; std::getline(list, name, ',');) {
      if (!name.empty()) names.push_back(name);
    }
    return names;
  }

  // Which failures of a kubectl or harness call pass (see patiently below).
  FailureTexts read_failure_texts() const {
    const auto file = value("LUMAVANE_TRANSIENT_FAILURES");
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read LUMAVANE_TRANSIENT_FAILURES of the env file: \"" + file + "\"");
    return parse_failure_texts(in);
  }

  // How often the exec credential plugin has run so far; -1 when unreadable.
  int exec_plugin_runs() const {
    std::ifstream in(value("LUMAVANE_EXEC_PLUGIN_COUNTER"));
    int runs = -1;
    if (!(in >> runs)) return -1;
    return runs;
  }

  // Creates namespace `name` with its default service account, which pods
  // need. The controller would make that account a moment later, or up to
  // half a minute later while its watches come back after a restart of the
  // API server; making it here takes that wait out of every test. Empty on
  // success, otherwise what failed.
  std::string create_namespace(const std::string& name) const {
    const std::string kubectl = "kubectl --kubeconfig " + shell_quote(kubeconfig_admin()) + " --request-timeout=20s ";
    // A namespace of this name that is there after a run that timed out is
    // the one that run made.
    const auto made = patiently(kubectl + "create namespace " + shell_quote(name) + " 2>&1");
    if (made.status != 0 && !(made.attempts > 1 && made.out.find("(AlreadyExists)") != std::string::npos)) {
      return kubectl + "create namespace " + name + " failed: " + made.out;
    }
    // The controller may be quicker, even between the read and the create of
    // an apply: an account that already exists is the one wanted.
    const std::string account = R"({"apiVersion":"v1","kind":"ServiceAccount","metadata":{"name":"default"}})";
    auto failed =
        run_command("echo " + shell_quote(account) + " | " + kubectl + "create -n " + shell_quote(name) + " -f -");
    if (failed && failed->find("(AlreadyExists)") == std::string::npos) {
      return "the default service account of " + name + ": " + *failed;
    }
    return {};
  }

  // Applies `manifest` (YAML documents) in namespace `ns`, or as written
  // when `ns` is empty. Empty on success, otherwise what failed.
  std::string apply(const std::string& manifest, const std::string& ns) const {
    std::string command = "printf '%s' " + shell_quote(manifest) + " | kubectl --kubeconfig " +
                          shell_quote(kubeconfig_admin()) + " --request-timeout=20s apply";
    if (!ns.empty()) command += " -n " + shell_quote(ns);
    if (auto failed = run_command(command + " -f -")) return *failed;
    return {};
  }

  // Stop and start only the API server (same port, same flags); start returns
  // once it is ready again. True on success.
  bool stop_apiserver() const { return run_apiserver_script("stop"); }
  bool start_apiserver() const { return run_apiserver_script("start"); }

 private:
  static std::string shell_quote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    return quoted + "'";
  }

  // Runs a shell command patiently; what it printed when it fails.
  std::optional<std::string> run_command(const std::string& command) const {
    auto r = patiently(command + " 2>&1");
    if (r.status == 0) return std::nullopt;
    return command + " failed: " + r.out;
  }

  bool run_apiserver_script(const char* action) const {
    const std::string script = value("LUMAVANE_CLUSTER_APISERVER_SCRIPT");
    if (script.empty() || path_.empty()) return false;
    const std::string command = shell_quote(script) + " " + action + " " + shell_quote(path_);
    return std::system(command.c_str()) == 0;
  }

  std::string path_;
  std::string error_;
  std::string unavailable_;
  std::map<std::string, std::string> values_;
};

inline CommandRun patiently(const std::string& command) {
  static const FailureTexts texts = ClusterEnv::get().read_failure_texts();
  return run_patiently(command, texts);
}

}  // namespace lumavane::test_cluster

// Fails the current test when the cluster should be there and is not; skips it
// with the reason when the cluster cannot be built on this machine.
#define LUMAVANE_REQUIRE_CLUSTER()                                                       \
  do {                                                                                   \
    const auto& lumavane_cluster_env_ = ::lumavane::test_cluster::ClusterEnv::get();     \
    if (!lumavane_cluster_env_.error().empty()) FAIL() << lumavane_cluster_env_.error(); \
    if (!lumavane_cluster_env_.available()) {                                            \
      GTEST_SKIP() << lumavane_cluster_env_.unavailable_reason();                        \
    }                                                                                    \
  } while (false)
