// The GitOps live reader without a cluster: the live object's shape and the
// answers without a manager. The reads themselves run against the local
// cluster in the module's integration test.

#include <optional>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>

#include "adapters/outbound/kubernetes/gitops_adapter.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::kubernetes {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;

template <class T>
T run(asio::awaitable<T> op) {
  return test_cluster::run_to_end(std::move(op));
}

TEST(GitOpsLive, LiveObjectKeepsManagedFieldsApartAndLosesStatus) {
  auto live = gitops_rules::liveResource(
      bj::parse(R"({"kind":"ConfigMap","metadata":{"name":"a","managedFields":[{"manager":"m"}],"uid":"u"},)"
                R"("data":{"k":"v"},"status":{"x":1},"spec":{"status":"kept"}})")
          .as_object(),
      "configmaps", "shop");
  EXPECT_TRUE(live.Found);
  EXPECT_EQ(live.Resource, "configmaps");
  EXPECT_EQ(live.Namespace, "shop");
  EXPECT_EQ(bj::value(live.Object),
            bj::parse(R"({"kind":"ConfigMap","metadata":{"name":"a","uid":"u"},"data":{"k":"v"},)"
                      R"("spec":{"status":"kept"}})"));
  EXPECT_EQ(bj::value(live.ManagedFields), bj::parse(R"([{"manager":"m"}])"));
}

TEST(GitOpsLive, WithoutAManagerEveryReadFails) {
  GitOpsAdapter adapter(nullptr);
  std::vector<domain::gitops::Ref> refs{{"v1", "ConfigMap", "", "a", ""}, {"v1", "ConfigMap", "", "b", ""}};
  auto reads = run(adapter.async_Read(CallContext::background(), "dev", refs));
  ASSERT_EQ(reads.size(), 2u);
  for (const auto& r : reads) {
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->text(), "kubernetes manager is not configured");
    EXPECT_FALSE(r.live);
  }
  auto current = run(adapter.async_CurrentContext(CallContext::background()));
  ASSERT_FALSE(current.ok());
  EXPECT_EQ(current.error().text(), "kubernetes manager is not configured");
  auto ended = CallContext::background();
  ended.cancel();
  auto late = run(adapter.async_CurrentContext(ended));
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(is_deadline_or_cancel(late.error()));
}

}  // namespace
}  // namespace lumavane::kubernetes
