// The Ingress list through the Manager against an in-process API server:
// the Secret reads of one list (one per distinct Secret, none for an entry
// without a name) and how each answer of a Secret read becomes a TLS status.

#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "cluster/ingresses/ingresses.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"
#include "kube/util/base64.hpp"

namespace lumavane::cluster::ingresses {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;

TestResponse answer(unsigned status, std::string body) {
  TestResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

// A Kubernetes Status object, the form in which the API server reports failures. The fixed message
// "refused here" lets a test see whether the server's own words reach the result.
std::string status_body(int code, const std::string& reason) {
  return R"({"kind":"Status","status":"Failure","message":"refused here","reason":")" + reason + R"(","code":)" +
         std::to_string(code) + "}";
}

// `secrets` is the raw JSON inside the `tls` array: zero or more objects, separated by commas.
std::string ingress(const std::string& ns, const std::string& name, const std::string& secrets) {
  return R"({"metadata":{"name":")" + name + R"(","namespace":")" + ns + R"("},"spec":{"tls":[)" + secrets + "]}}";
}

// Runs a Manager against a TLS server within the process. The test's thread waits on futures while
// `thread_` runs `io_`, and each test gets a new server, so request counts start at zero.
class IngressList : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    kube::testing::TestServer::Options o;
    o.cert_pem = pki_.server().cert_pem;
    o.key_pem = pki_.server().key_pem;
    const auto crt = kube::base64_encode(pki_.leaf("web.test", -1h, 24h * 90, "DNS:web.test").cert_pem);
    // The handler captures the encoded certificate by value because it outlives SetUp.
    server_ = std::make_unique<kube::testing::TestServer>(o, [crt](const RecordedRequest& r) {
      const std::string secrets = "/api/v1/namespaces/a/secrets/";
      // A prefix match, so a query string after the path does no harm. The list of a single
      // namespace has another path and falls through to the 500 at the end.
      if (r.target.starts_with("/apis/networking.k8s.io/v1/ingresses")) {
        // The items are sent as b/three, a/two, a/one, the reverse of the expected order, so the
        // test fails if the list is not sorted.
        return answer(200, R"({"kind":"IngressList","items":[)" + ingress("b", "three", R"({"secretName":"shared"})") +
                               "," + ingress("a", "two", R"({"secretName":"shared"},{"secretName":"  "})") + "," +
                               ingress("a", "one",
                                       R"({"secretName":"shared"},{"secretName":"gone"},)"
                                       R"({"secretName":"denied"},{"secretName":"broken"},)"
                                       R"({"secretName":"opaque"})") +
                               "]}");
      }
      if (r.target == secrets + "shared" || r.target == "/api/v1/namespaces/b/secrets/shared") {
        return answer(200, R"({"kind":"Secret","data":{"tls.crt":")" + crt + R"("}})");
      }
      if (r.target == secrets + "gone") return answer(404, status_body(404, "NotFound"));
      if (r.target == secrets + "denied") return answer(403, status_body(403, "Forbidden"));
      if (r.target == secrets + "opaque") return answer(200, R"({"kind":"Secret","data":{"password":"eA=="}})");
      // Serves the Secret "broken" as well as any path not named above.
      return answer(500, status_body(500, "InternalError"));
    });
    const auto config = home() / "config";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before NewManager gets its path. The CA in it lets the client verify the server's
    // certificate.
    std::ofstream(config) << "apiVersion: v1\nkind: Config\ncurrent-context: fake\nclusters:\n- name: c\n  cluster:\n"
                          << "    server: https://127.0.0.1:" << server_->port()
                          << "\n    certificate-authority-data: " << kube::base64_encode(pki_.ca_pem())
                          << "\nusers:\n- name: u\n  user:\n    token: t\ncontexts:\n- name: fake\n"
                          << "  context: {cluster: c, user: u}\n";
    // `work_` keeps `run()` from returning while there is nothing to do yet.
    thread_ = std::thread([this] { io_.run(); });
    auto m = NewManager(config.string(), io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }
  void TearDown() override {
    // The order matters: the manager goes while `io_` still runs, then the work guard is released
    // so that `run()` can return, and only then is the thread joined. With the guard still held,
    // the join would wait forever.
    manager_.reset();
    work_.reset();
    thread_.join();
    TempHome::TearDown();
  }

  // Blocks until the coroutine has finished, so it must not be called from the thread that runs
  // `io_`. `params` stays alive for the whole wait.
  Result<ListIngressesResult> list(const std::string& ns) {
    ListIngressesParams params{"fake", ns};
    return asio::co_spawn(asio::make_strand(io_),
                          async_ListIngresses(*manager_, CallContext::with_timeout(10s), params), asio::use_future)
        .get();
  }

  // Compares the whole target, so the same Secret name in another namespace isn't counted.
  int reads_of(const std::string& target) {
    int n = 0;
    for (const auto& r : server_->requests()) n += r.target == target ? 1 : 0;
    return n;
  }

  kube::testing::TestPki pki_;
  std::unique_ptr<kube::testing::TestServer> server_;
  asio::io_context io_;
  // Declared after `io_`, which its initializer uses; members are initialized in the order of
  // their declaration.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::unique_ptr<Manager> manager_;
};

TEST_F(IngressList, OneReadPerSecretAndEachAnswerItsStatus) {
  auto r = list("all");
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->items.size(), 3u);
  // Namespace before name: a/one, a/two, b/three.
  EXPECT_EQ(r->items[0].meta.name, "one");
  EXPECT_EQ(r->items[1].meta.name, "two");
  EXPECT_EQ(r->items[2].meta.name, "three");

  // The same Secret named by two Ingresses of "a" is read once; the one of
  // that name in "b" is another Secret.
  EXPECT_EQ(reads_of("/api/v1/namespaces/a/secrets/shared"), 1);
  EXPECT_EQ(reads_of("/api/v1/namespaces/b/secrets/shared"), 1);
  for (const auto& req : server_->requests()) EXPECT_EQ(req.target.find("secrets/ "), std::string::npos);

  struct Want {
    std::string status;
    std::string message;
  };
  const auto& one = r->items[0].tls;
  // Follows the entries of a/one: shared, gone, denied, broken, opaque. A 404 means Missing, while
  // 403 and 500 both mean Unreadable, the first with a fixed text and the second with the server's
  // message. A 200 without `tls.crt` is Invalid.
  const std::vector<Want> want = {
      {"Valid", ""},
      {"Missing", "TLS secret not found"},
      {"Unreadable", "RBAC denies reading this Secret"},
      {"Unreadable", "refused here"},
      {"Invalid", "Secret has no tls.crt entry"},
  };
  // Stops the test before the loop could index past a shorter list.
  ASSERT_EQ(one.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(one[i].check.status, want[i].status) << one[i].secretName;
    EXPECT_EQ(one[i].check.message, want[i].message) << one[i].secretName;
  }
  EXPECT_EQ(one[0].check.subject, "CN=web.test");
  const auto& two = r->items[1].tls;
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].check.status, "Valid");
  // The second entry's Secret name is two spaces, which counts as no name at all, hence the
  // message differs from the one for a 404.
  EXPECT_EQ(two[1].check.status, "Missing");
  EXPECT_EQ(two[1].check.message, "No TLS secret configured");
  EXPECT_EQ(r->items[2].tls.at(0).check.status, "Valid");
}

TEST_F(IngressList, AFailedListIsTheCallsFailure) {
  // Only the list of every namespace is served; this one answers 500.
  auto r = list("x");
  ASSERT_FALSE(r);
  // The text joins the failed step and the message of the server's Status body, without the code
  // 500 or the reason.
  EXPECT_EQ(r.error().text(), "failed to list ingresses: refused here");
}

}  // namespace
}  // namespace lumavane::cluster::ingresses
