// A list read page by page against the local test cluster: every object
// arrives once, in the server's order, whatever the page size.

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "cluster/rows/list_items.hpp"
#include "support/admin_client.hpp"
#include "support/cluster_env.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::cluster::rows {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;

class ListPages : public testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    auto client = test_cluster::admin_client(io_);
    ASSERT_TRUE(client.ok()) << client.error().text();
    client_ = *client;
    ns_ = "lv-list-pages-" + std::to_string(::getpid());
    ASSERT_TRUE(run(client_->async_create(ctx(), kube::ResourcePath::core("namespaces"),
                                          {{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", ns_}}}}))
                    .ok());
  }
  void TearDown() override {
    if (client_ && !ns_.empty())
      (void)run(client_->async_delete(ctx(), kube::ResourcePath::core("namespaces").named(ns_)));
  }

  template <class T>
  T run(asio::awaitable<T> op) {
    return test_cluster::run_to_end(io_, std::move(op));
  }
  static CallContext ctx() { return CallContext::with_timeout(30s); }

  asio::io_context io_;
  std::shared_ptr<kube::Client> client_;
  std::string ns_;
};

TEST_F(ListPages, EveryObjectArrivesOnceWhateverThePageSize) {
  std::vector<std::string> made;
  for (int i = 0; i < 7; ++i) {
    made.push_back("cm-" + std::to_string(i));
    bj::value object = {{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"metadata", {{"name", made.back()}}}};
    auto created = run(client_->async_create(ctx(), kube::ResourcePath::core("configmaps").in(ns_), object));
    ASSERT_TRUE(created.ok()) << created.error().text();
  }
  const auto path = kube::ResourcePath::core("configmaps").in(ns_);
  for (std::int64_t page_size : {std::int64_t{1}, std::int64_t{3}, std::int64_t{7}, std::int64_t{8}, kListPageSize}) {
    std::vector<std::string> names;
    auto listed = run(async_list_items(
        *client_, ctx(), path,
        [&](const bj::value& item) {
          // The namespace's root certificate map comes when its controller gets to it.
          const std::string name(item.at("metadata").at("name").as_string());
          if (name != "kube-root-ca.crt") names.push_back(name);
        },
        page_size));
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    EXPECT_EQ(names, made) << "pages of " << page_size;
  }
}

}  // namespace
}  // namespace lumavane::cluster::rows
