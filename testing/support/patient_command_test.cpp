// Which failures of the tests' own kubectl calls are run again, over texts
// kubectl printed, and the runner's answer to each kind.
#include "support/patient_command.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace lumavane::test_cluster {
namespace {

const FailureTexts& texts() {
  static const FailureTexts t = [] {
    std::ifstream in(LUMAVANE_TRANSIENT_FAILURES_FILE);
    return parse_failure_texts(in);
  }();
  return t;
}

TEST(TransientFailures, TheTableIsRead) {
  EXPECT_FALSE(texts().retry.empty());
  EXPECT_FALSE(texts().answer.empty());
}

struct Case {
  const char* what;
  const char* output;
  bool passes;
};

TEST(TransientFailures, SlowOrAbsentServersPassAndAnswersDoNot) {
  const Case cases[] = {
      {"create namespace timed out",
       R"(error: failed to create namespace: Post "https://127.0.0.1:41507/api/v1/namespaces?fieldManager=kubectl-create&fieldValidation=Strict&timeout=20s": net/http: request canceled (Client.Timeout exceeded while awaiting headers))",
       true},
      {"openapi download",
       R"(error: error validating "STDIN": error validating data: failed to download openapi: Get "https://127.0.0.1:41507/openapi/v3?timeout=32s": net/http: TLS handshake timeout; if you choose to ignore these errors, turn validation off with --validate=false)",
       true},
      {"no server to connect to", "Unable to connect to the server: context deadline exceeded", true},
      {"refused",
       "E1226 02:23:54.999899   12526 memcache.go:265] \"Unhandled Error\" err=\"couldn't get current server API group "
       "list: Get \\\"https://127.0.0.1:1/api?timeout=32s\\\": dial tcp 127.0.0.1:1: connect: connection refused\"\n"
       "The connection to the server 127.0.0.1:1 was refused - did you specify the right host or port?",
       true},
      {"reset",
       R"(error: Get "https://127.0.0.1:41507/api/v1/pods": read tcp 127.0.0.1:50122->127.0.0.1:41507: read: connection reset by peer)",
       true},
      {"unavailable", "Error from server (ServiceUnavailable): the server is currently unable to handle the request",
       true},
      {"etcd", "Error from server: etcdserver: request timed out", true},
      {"server time-out",
       "Error from server (Timeout): the server was unable to return a response in the time allotted, but may still be "
       "processing the request (post namespaces)",
       true},
      {"internal error",
       R"(Error from server (InternalError): error when creating "STDIN": Internal error occurred: resource quota evaluation timed out)",
       true},
      {"forbidden",
       R"(Error from server (Forbidden): secrets is forbidden: User "lumavane-restricted" cannot list resource "secrets" in API group "" in the namespace "lumavane-restricted")",
       false},
      {"already there", R"(Error from server (AlreadyExists): namespaces "default" already exists)", false},
      {"not found", R"(Error from server (NotFound): pods "nope" not found)", false},
      {"unknown field",
       R"(Error from server (BadRequest): error when creating "STDIN": Pod in version "v1" cannot be handled as a Pod: strict decoding error: unknown field "spec.containerz")",
       false},
      {"invalid object", R"(The Pod "x" is invalid: spec.containers: Required value)", false},
      {"a wait of the caller's own", "error: timed out waiting for the condition on nodes/kwok-node-0", false},
      {"unknown kind", R"(error: the server doesn't have a resource type "nosuchkind")", false},
      {"a node the server cannot reach",
       "Error from server: error dialing backend: dial tcp 127.0.0.1:40111: connect: connection refused", false},
      {"an answer beside a slow aggregated API",
       "E1226 memcache.go:287] couldn't get resource list for metrics.k8s.io/v1beta1: the server is currently unable "
       "to "
       "handle the request\nError from server (NotFound): pods \"nope\" not found",
       false},
      {"a refusal of an identity", "no", false},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_passes(c.output, texts()), c.passes) << c.what;
}

class PatientRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("patient-runs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "runs") << 0;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A command that counts its runs and prints `failure` on its standard
  // error until its run number `succeeds_at`.
  std::string counting(const std::string& failure, int succeeds_at) const {
    const auto runs = "'" + (dir_ / "runs").string() + "'";
    return "n=$(($(cat " + runs + ") + 1)); echo $n > " + runs + "; [ $n -ge " + std::to_string(succeeds_at) +
           " ] && echo done || { echo '" + failure + "' >&2; exit 1; }";
  }
  int runs() const {
    int n = -1;
    std::ifstream(dir_ / "runs") >> n;
    return n;
  }
  std::filesystem::path dir_;
};

TEST_F(PatientRuns, APassingFailureIsRunAgainAndAnAnswerComesBackAtOnce) {
  auto passing =
      run_patiently(counting("Unable to connect to the server: net/http: TLS handshake timeout", 2), texts());
  EXPECT_EQ(passing.status, 0) << passing.err;
  EXPECT_EQ(passing.out, "done\n");
  EXPECT_EQ(passing.attempts, 2);
  EXPECT_EQ(runs(), 2);

  std::ofstream(dir_ / "runs") << 0;
  auto answer = run_patiently(counting(R"(Error from server (NotFound): pods "nope" not found)", 3), texts());
  EXPECT_NE(answer.status, 0);
  EXPECT_EQ(answer.err, "Error from server (NotFound): pods \"nope\" not found\n");
  EXPECT_EQ(answer.attempts, 1);
  EXPECT_EQ(runs(), 1);
}

TEST_F(PatientRuns, NoRunStartsPastThePatience) {
  auto r = run_patiently(counting("Unable to connect to the server: context deadline exceeded", 5), texts(),
                         std::chrono::seconds{0});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.attempts, 1);
  EXPECT_EQ(runs(), 1);
}

}  // namespace
}  // namespace lumavane::test_cluster
