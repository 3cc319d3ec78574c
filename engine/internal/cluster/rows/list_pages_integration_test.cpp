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
#include "kube/protobuf/core.pb.h"
#include "kube/protobuf/json_form.hpp"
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
    // A namespace a test: the last one's may still be going away.
    static int tests = 0;
    ns_ = "lv-list-pages-" + std::to_string(::getpid()) + "-" + std::to_string(++tests);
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

// The server is the oracle of what a page read again as JSON holds: each
// page asked for by its token, the first at the list's version, brings the
// objects its protobuf read brought, at the same versions, in their places.
TEST_F(ListPages, APageReadAgainAsJsonHoldsWhatItsProtobufReadHeld) {
  const auto path = kube::ResourcePath::core("configmaps").in(ns_);
  for (int i = 0; i < 7; ++i) {
    bj::value object = {
        {"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"metadata", {{"name", "cm-" + std::to_string(i)}}}};
    auto created = run(client_->async_create(ctx(), path, object));
    ASSERT_TRUE(created.ok()) << created.error().text();
  }
  // Name and version of each item, by its place.
  std::vector<std::string> from_protobuf;
  const auto item_text = [](const bj::value& item) {
    const auto& meta = item.at("metadata");
    return std::string(meta.at("name").as_string()) + "@" + std::string(meta.at("resourceVersion").as_string());
  };
  BuiltInItemFns fns{[&](const bj::value&) { ADD_FAILURE() << "a JSON page"; },
                     [&](std::string_view bytes) {
                       auto item = kube::pb::json_form(bytes, kube::pb::ConfigMap::default_instance());
                       from_protobuf.push_back(item ? item_text(*item) : item.error().text());
                     }};
  rows::ListPages pages;
  auto listed = run(async_list_built_in(*client_, ctx(), path, std::move(fns), 3, nullptr, &pages));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  ASSERT_GE(pages.pages.size(), 3u);
  // Writes after the list (another object) change nothing of what its pages hold.
  bj::value later = {{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"metadata", {{"name", "cm-00-later"}}}};
  ASSERT_TRUE(run(client_->async_create(ctx(), path, later)).ok());

  std::vector<UnreadableItem> all;
  for (std::size_t i = 0; i < from_protobuf.size(); ++i) all.push_back({i, {}, Error("unread")});
  std::vector<std::string> from_json(from_protobuf.size());
  IndexedItemFn keep = [&](std::size_t index, const bj::value& item) -> Status {
    from_json.at(index) = item_text(item);
    return {};
  };
  auto again = run(async_read_again_as_json(*client_, ctx(), path, pages, all, keep));
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(from_json, from_protobuf);
}

}  // namespace
}  // namespace lumavane::cluster::rows
