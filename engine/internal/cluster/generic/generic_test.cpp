// Resolution over discovery, the kept discovery per context, and which
// not-found answers count as a delete done, against an in-process server.

#include "cluster/generic/generic.hpp"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "cluster/testing/store_fixture.hpp"
#include "domain/shared/errors.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/transport/testing/test_server.hpp"

namespace lumavane::cluster::generic {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;

// Only the name, kind and scope differ between the fixture's resources; the other fields stay
// empty.
kube::ApiResource res(std::string name, std::string kind, bool namespaced) {
  return kube::ApiResource{std::move(name), "", std::move(kind), namespaced, {}, {}, {}};
}

// Gadget is cluster-scoped in example.com/v2 but namespaced in v1, so a lookup that lands in the
// wrong version shows up as a wrong scope. The deployments/scale entry has a kind of its own,
// Scale, which lets the cases try a sub-resource by name and by kind.
kube::Discovery fixture() {
  kube::Discovery d;
  // The order of the versions carries meaning: v2 stands before v1, and the case without a version
  // expects the v2 Gadget.
  d.groups = {{"", {"v1"}}, {"apps", {"v1"}}, {"example.com", {"v2", "v1"}}};
  d.group_versions = {
      {"", "v1", {res("configmaps", "ConfigMap", true), res("namespaces", "Namespace", false)}},
      {"apps", "v1", {res("deployments", "Deployment", true), res("deployments/scale", "Scale", true)}},
      {"example.com", "v2", {res("gadgets", "Gadget", false)}},
      {"example.com", "v1", {res("widgets", "Widget", true), res("gadgets", "Gadget", true)}},
  };
  return d;
}

TEST(FindInDiscovery, ByResourceNameOrKind) {
  const auto d = fixture();
  struct Case {
    const char* name;
    std::string group, version, kind, resource;
    std::optional<GenericResourceTarget> want;
  };
  // The lookup by itself ignores the kind once a resource name is given, so "Other" with
  // "deployments" still matches. Refusing such a pair is the work of async_ResolveGenericResource,
  // which AResourceNamedBesideAKindMustServeIt covers.
  const Case cases[] = {
      {"kind", "apps", "v1", "Deployment", "", GenericResourceTarget{{"apps", "v1", "deployments"}, true}},
      {"core resource", "", "v1", "", "configmaps", GenericResourceTarget{{"", "v1", "configmaps"}, true}},
      {"cluster-scoped kind", "", "v1", "Namespace", "", GenericResourceTarget{{"", "v1", "namespaces"}, false}},
      {"the resource name wins over the kind", "apps", "v1", "Other", "deployments",
       GenericResourceTarget{{"apps", "v1", "deployments"}, true}},
      {"scope of the version asked", "example.com", "v1", "Gadget", "",
       GenericResourceTarget{{"example.com", "v1", "gadgets"}, true}},
      {"no version: the group's preferred one", "example.com", "", "Gadget", "",
       GenericResourceTarget{{"example.com", "v2", "gadgets"}, false}},
      {"sub-resources never match by name", "apps", "v1", "", "deployments/scale", std::nullopt},
      {"sub-resources never match by kind", "apps", "v1", "Scale", "", std::nullopt},
      {"kinds match exactly", "apps", "v1", "deployment", "", std::nullopt},
      {"a version the server does not serve", "apps", "v2", "Deployment", "", std::nullopt},
      {"a resource the server does not list", "example.com", "v1", "", "things", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_in_discovery(d, c.group, c.version, c.kind, c.resource), c.want) << c.name;
  }
}

TEST(SplitGenericApiVersion, OneSlashAtMost) {
  EXPECT_EQ(*split_generic_api_version("apps/v1"), (std::pair<std::string, std::string>{"apps", "v1"}));
  EXPECT_EQ(*split_generic_api_version("v1"), (std::pair<std::string, std::string>{"", "v1"}));
  EXPECT_EQ(*split_generic_api_version("/"), (std::pair<std::string, std::string>{"", ""}));
  auto bad = split_generic_api_version("a/b/c");
  ASSERT_FALSE(bad.ok());
  // The text has two parts: the quoted input from the wrapper, then the cause, which repeats the
  // input without quotes.
  EXPECT_EQ(bad.error().text(), "invalid apiVersion \"a/b/c\": unexpected GroupVersion string: a/b/c");
}

// A server with aggregated discovery; a definition of Widgets can be
// installed while the test runs.
class FakeCluster {
 public:
  // Requests are matched on the exact target, and a target that matches no branch falls through to
  // the last 404. The test body is blocked while an operation runs, so this is called on another
  // thread.
  TestResponse operator()(const RecordedRequest& r) {
    auto json = [](unsigned status, std::string body) {
      return TestResponse{status, {{"Content-Type", "application/json"}}, std::move(body)};
    };
    if (r.target == "/api") {
      ++core_reads;
      return json(200,
                  list(R"({"metadata":{"name":""},"versions":[{"version":"v1","resources":[)"
                       R"({"resource":"configmaps","responseKind":{"kind":"ConfigMap"},"scope":"Namespaced"}]}]})"));
    }
    if (r.target == "/apis") {
      ++group_reads;
      std::string groups =
          R"({"metadata":{"name":"apps"},"versions":[{"version":"v1","resources":[)"
          R"({"resource":"deployments","responseKind":{"kind":"Deployment"},"scope":"Namespaced"}]}]})";
      // The flag is looked at on each request, so a client that keeps an earlier answer goes on
      // not knowing Widget until it reads /apis again. Widget is cluster-scoped here, unlike in
      // fixture().
      if (widgets_installed) {
        groups += R"(,{"metadata":{"name":"example.com"},"versions":[{"version":"v1","resources":[)"
                  R"({"resource":"widgets","responseKind":{"kind":"Widget"},"scope":"Cluster"}]}]})";
      }
      return json(200, list(groups));
    }
    // The object's own not-found names it; an unserved path names nothing.
    if (r.method == "DELETE" && r.target == "/apis/apps/v1/namespaces/shop/deployments/gone") {
      return json(404, R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":"NotFound","code":404,)"
                       R"("message":"deployments.apps \"gone\" not found",)"
                       R"("details":{"name":"gone","group":"apps","kind":"deployments"}})");
    }
    if (r.method == "DELETE" && r.target == "/apis/apps/v1/namespaces/shop/deployments/other") {
      // Names another object than the one asked for.
      return json(404, R"({"kind":"Status","status":"Failure","reason":"NotFound","code":404,"message":"x",)"
                       R"("details":{"name":"someone-else","group":"apps","kind":"deployments"}})");
    }
    if (r.method == "DELETE" && r.target == "/apis/apps/v1/namespaces/shop/deployments/web") {
      return json(200, R"({"kind":"Status","status":"Success"})");
    }
    // The details are empty, so this not-found names no object. Both the misspelt "deploymentz"
    // and the cluster-scoped delete of "gone" end here, which is what sets them apart from the 404
    // that names "gone".
    return json(404, R"({"kind":"Status","status":"Failure","reason":"NotFound","code":404,)"
                     R"("message":"the server could not find the requested resource","details":{}})");
  }

  // Takes the items as ready JSON text, separated by commas when there are several, and adds the
  // envelope of an aggregated discovery answer.
  static std::string list(const std::string& items) {
    return R"({"kind":"APIGroupDiscoveryList","apiVersion":"apidiscovery.k8s.io/v2","items":[)" + items + "]}";
  }

  // Atomic because the server's handler counts and reads the flag on one thread while the test
  // body checks and sets them on another.
  std::atomic<int> core_reads{0}, group_reads{0};
  std::atomic<bool> widgets_installed{false};
};

// Runs the manager's coroutines on an io_context with a thread of its own, while the test body
// waits for each result through a future. The server answers over plain HTTP on the loopback
// interface.
class GenericResources : public testing::TempHome {
 protected:
  // The steps depend on each other: the server must be up before its port can go into the
  // kubeconfig, and the kubeconfig is written before the manager is made.
  void SetUp() override {
    TempHome::SetUp();
    kube::testing::TestServer::Options o;
    o.tls = false;
    server_ = std::make_unique<kube::testing::TestServer>(o, [this](const RecordedRequest& r) { return cluster_(r); });
    const std::string url = "http://127.0.0.1:" + server_->port();
    // Both contexts point at the same server, so the counters add up the reads of both. "one" is
    // the current context, which is what an empty context name resolves to in the tests.
    put_store_file("a.kubeconfig", testing::kubeconfig_text({{"one", url}, {"two", url}}, "one"));
    thread_ = std::thread([this] { io_.run(); });
    auto m = NewManager("", io_.get_executor());
    // A failure here skips the test body, but GoogleTest still calls TearDown, so the thread
    // started above is joined.
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }
  // The manager goes first, while the io thread can still run work it leaves behind. Releasing the
  // work guard then lets run() return; without that, join() would wait forever.
  void TearDown() override {
    manager_.reset();
    work_.reset();
    thread_.join();
    TempHome::TearDown();
  }
  // Blocks until the coroutine ends and rethrows what it threw. It must not be called from the io
  // thread: that is the only thread running io_, so the wait would never end.
  template <class T>
  T run(asio::awaitable<T> op) {
    return asio::co_spawn(io_, std::move(op), asio::use_future).get();
  }
  // The timeout keeps a stuck request from hanging the test. With `ns` left empty, a resource that
  // discovery does not know comes out cluster-scoped.
  Result<GenericResourceTarget> resolve(const std::string& context, const std::string& apiVersion,
                                        const std::string& kind, const std::string& resource,
                                        const std::string& ns = "") {
    return run(async_ResolveGenericResource(*manager_, CallContext::with_timeout(10s), context, apiVersion, kind,
                                            resource, ns));
  }

  // Declared before the server, and so destroyed after it, because the server's handler calls into
  // this object.
  FakeCluster cluster_;
  std::unique_ptr<kube::testing::TestServer> server_;
  asio::io_context io_;
  // Keeps run() from returning while no operation is pending, as between two calls of run(op).
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::unique_ptr<Manager> manager_;
};

TEST_F(GenericResources, DiscoveryIsReadOncePerContextAndAgainOnAMiss) {
  // Three resolutions of a known kind may cost one read between them.
  for (int i = 0; i < 3; ++i) {
    auto t = resolve("", "apps/v1", "Deployment", "");
    ASSERT_TRUE(t.ok()) << t.error().text();
    EXPECT_EQ(*t, (GenericResourceTarget{{"apps", "v1", "deployments"}, true}));
  }
  // The blanks around the name are trimmed before the lookup. Naming "one" outright must also
  // reuse what the empty context name has read, so both counters stay at 1.
  EXPECT_EQ(*resolve("one", "v1", "", " configmaps "), (GenericResourceTarget{{"", "v1", "configmaps"}, true}));
  EXPECT_EQ(cluster_.core_reads.load(), 1);
  EXPECT_EQ(cluster_.group_reads.load(), 1);
  // Another context has its own client, so its own discovery.
  EXPECT_TRUE(resolve("two", "apps/v1", "Deployment", "").ok());
  // One read for "one" and one for "two", counted by the same server.
  EXPECT_EQ(cluster_.group_reads.load(), 2);

  // A definition installed since the read is found by the one fresh read.
  cluster_.widgets_installed = true;
  // The discovery kept for "one" predates Widget, so the lookup misses and reads again, which
  // takes the counter from 2 to 3.
  EXPECT_EQ(*resolve("one", "example.com/v1", "Widget", ""),
            (GenericResourceTarget{{"example.com", "v1", "widgets"}, false}));
  EXPECT_EQ(cluster_.group_reads.load(), 3);
  // Discovery now knows the resource, so its cluster scope wins over the namespace "team" that was
  // passed.
  EXPECT_EQ(*resolve("one", "example.com/v1", "", "widgets", "team"),
            (GenericResourceTarget{{"example.com", "v1", "widgets"}, false}));
  // Still 3: the fresh read replaced the kept discovery, so this lookup was a hit.
  EXPECT_EQ(cluster_.group_reads.load(), 3);
}

TEST_F(GenericResources, AResourceNamedBesideAKindMustServeIt) {
  // An empty kind is not checked at all, while a given one must equal the served kind exactly,
  // case included: "configmap" is refused where "ConfigMap" passes.
  const struct {
    const char* kind;
    const char* resource;
    std::string error;  // "" when it resolves
  } cases[] = {
      {"ConfigMap", "configmaps", ""},
      {"", "configmaps", ""},
      {"UPPER_Name", "configmaps",
       R"(kind "UPPER_Name" does not match resource "configmaps", which serves kind "ConfigMap")"},
      {"configmap", "configmaps",
       R"(kind "configmap" does not match resource "configmaps", which serves kind "ConfigMap")"},
      {"Secret", "configmaps", R"(kind "Secret" does not match resource "configmaps", which serves kind "ConfigMap")"},
  };
  for (const auto& c : cases) {
    auto t = resolve("", "v1", c.kind, c.resource, "team");
    // Success is mapped to an empty text, so a single comparison covers both the cases that
    // resolve and those that fail.
    EXPECT_EQ(t.ok() ? std::string() : t.error().text(), c.error) << c.kind;
    if (!t.ok()) {
      // Stops the test before the next line would dereference a missing error kind.
      ASSERT_TRUE(shared::KindOf(t.error())) << c.kind;
      EXPECT_EQ(*shared::KindOf(t.error()), shared::kind::invalid) << c.kind;
    }
  }
}

TEST_F(GenericResources, WhatDiscoveryDoesNotKnow) {
  // A resource name is used as given, scoped by the namespace.
  EXPECT_EQ(*resolve("", "example.com/v1", "Thing", "things", "team"),
            (GenericResourceTarget{{"example.com", "v1", "things"}, true}));
  // The same request without a namespace gives a cluster-scoped target. The kind "Thing" does not
  // stand in the way, since discovery has no entry for "things" to compare it with.
  EXPECT_EQ(*resolve("", "example.com/v1", "Thing", "things"),
            (GenericResourceTarget{{"example.com", "v1", "things"}, false}));
  // With no resource name there is nothing to fall back on, so the miss becomes an error.
  auto unknown = resolve("", "example.com/v1", "Thing", "");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().text(),
            "unable to resolve kind example.com/v1 Thing: no matches for kind \"Thing\" in version \"example.com/v1\"");
  auto invalid = resolve("", "a/b/c", "Thing", "");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().text(), "invalid apiVersion \"a/b/c\": unexpected GroupVersion string: a/b/c");
  // "pods" is not in this server's discovery and would otherwise be used as given. An expired
  // context must surface as its own error instead of passing for an ordinary miss.
  auto ended = run(async_ResolveGenericResource(*manager_, CallContext::with_timeout(0s), "", "v1", "", "pods", ""));
  ASSERT_FALSE(ended.ok());
  EXPECT_TRUE(is_deadline_or_cancel(ended.error()));
}

TEST_F(GenericResources, OnlyTheObjectsOwnNotFoundCountsAsDeleted) {
  const GenericResourceTarget deployments{{"apps", "v1", "deployments"}, true};
  // Each delete passes the namespace "shop", so the cases differ only in the target and the object
  // name.
  auto del = [&](GenericResourceTarget target, std::string name) {
    return run(async_DeleteGenericResource(*manager_, CallContext::with_timeout(10s), "", std::move(target),
                                           std::move(name), "shop"));
  };
  EXPECT_TRUE(del(deployments, "web").ok());
  EXPECT_TRUE(del(deployments, "gone").ok());
  // The 404 for "other" names "someone-else", so it is no proof that "other" is gone. The error
  // comes back unchanged and still reads as a not-found.
  auto other = del(deployments, "other");
  ASSERT_FALSE(other.ok());
  EXPECT_TRUE(kube::is_not_found(other.error()));
  // A resource the server does not serve.
  auto unserved = del(GenericResourceTarget{{"apps", "v1", "deploymentz"}, true}, "gone");
  ASSERT_FALSE(unserved.ok());
  EXPECT_EQ(unserved.error().text().find("the server could not find the requested resource") != std::string::npos, true)
      << unserved.error().text();
  // The same name in the wrong scope reaches another path.
  EXPECT_FALSE(del(GenericResourceTarget{{"apps", "v1", "deployments"}, false}, "gone").ok());
}

}  // namespace
}  // namespace lumavane::cluster::generic
