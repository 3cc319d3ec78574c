// Protobuf lists whose items the decoder cannot read, against an API server
// of the test's own: no real server sends such bytes.

#include "cluster/rows/list_items.hpp"

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/rows/testing/list_server.hpp"
#include "kube/protobuf/core.pb.h"
#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/wire_builder.hpp"

namespace lumavane::cluster::rows {
namespace {

namespace bj = boost::json;
namespace build = kube::pb::build;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;
using testing::answer;
using testing::asks_json;
using namespace std::chrono_literals;

// A config map's metadata and its data {"k": name}.
std::string meta(const std::string& name) { return build::field(1, build::field(1, name) + build::field(3, "ns")); }
std::string data(const std::string& name) { return build::field(2, build::field(1, "k") + build::field(2, name)); }
std::string config_map(const std::string& name) { return meta(name) + data(name); }
std::string json_config_map(const std::string& name) {
  return R"({"metadata":{"name":")" + name + R"(","namespace":"ns"},"data":{"k":")" + name + R"("}})";
}

std::string protobuf_page(const std::vector<std::string>& items, const std::string& next = {}) {
  std::string fields;
  for (const auto& item : items) fields += build::field(2, item);
  return build::list("ConfigMapList", fields, next, "100");
}
std::string json_page(const std::vector<std::string>& names, const std::string& next = {}) {
  std::string json =
      R"({"kind":"ConfigMapList","metadata":{"resourceVersion":"100","continue":")" + next + R"("},"items":[)";
  for (std::size_t i = 0; i < names.size(); ++i) json += (i ? "," : "") + json_config_map(names[i]);
  return json + "]}";
}

const auto kConfigMaps = kube::ResourcePath::core("configmaps").in("ns");

// "name=data.k" of each item handed over, in order; `hand_over` may throw.
struct Listing {
  Status status;
  std::vector<std::string> items;
};
Listing list_config_maps(testing::ListServer& s, const std::function<void(const std::string&)>& hand_over = {}) {
  Listing out;
  ItemFn on_item = [&](const bj::value& item) {
    const std::string name(item.at("metadata").at("name").as_string());
    if (hand_over) hand_over(name);
    out.items.push_back(name + "=" + std::string(item.at("data").at("k").as_string()));
  };
  out.status = s.run(async_list_built_in(*s.client, CallContext::with_timeout(10s), kConfigMaps,
                                         kube::pb::ConfigMap::default_instance(), std::move(on_item)));
  return out;
}

TEST(BuiltInList, AnItemTheDecoderCannotReadIsReadAgainAsJsonAndTheListIsComplete) {
  struct Case {
    const char* name;
    std::string odd;  // the protobuf item named "odd", between "a" and "b"
    bool read_again;
  } cases[] = {
      {"a good item", config_map("odd"), false},
      // immutable (4) is a bool: a varint.
      {"a field of another wire type", config_map("odd") + build::field(4, "yes"), true},
      {"a declared field as a group", meta("odd") + build::group(2, build::field(1, "k")), true},
      {"a group the type does not declare", config_map("odd") + build::group(9, build::varint_field(1, 1)), false},
      {"cut short", config_map("odd").substr(0, config_map("odd").size() - 2), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ListServer s([&](const RecordedRequest& r) {
      if (asks_json(r)) return answer("application/json", json_page({"a", "odd", "b"}));
      return answer(std::string(kube::pb::kProtobufMediaType),
                    protobuf_page({config_map("a"), c.odd, config_map("b")}));
    });
    auto listed = list_config_maps(s);
    ASSERT_TRUE(listed.status) << listed.status.error().text();
    // One read again comes after the others.
    EXPECT_EQ(listed.items, c.read_again ? (std::vector<std::string>{"a=a", "b=b", "odd=odd"})
                                         : (std::vector<std::string>{"a=a", "odd=odd", "b=b"}));
    const auto requests = s.server.requests();
    ASSERT_EQ(requests.size(), c.read_again ? 2u : 1u);
    if (c.read_again) {
      EXPECT_EQ(requests[1].target,
                "/api/v1/namespaces/ns/configmaps?limit=25000&resourceVersion=100&resourceVersionMatch=Exact");
    }
  }
}

TEST(BuiltInList, AnItemOfALaterPageIsReadAgainFromThatPagesToken) {
  testing::ListServer s([&](const RecordedRequest& r) {
    const bool second = r.target.find("continue=page-2") != std::string::npos;
    if (asks_json(r))
      return answer("application/json", second ? json_page({"c", "d"}) : json_page({"a", "b"}, "page-2"));
    return answer(std::string(kube::pb::kProtobufMediaType),
                  second ? protobuf_page({config_map("c"), config_map("d") + build::varint_field(2, 1)})
                         : protobuf_page({config_map("a"), config_map("b")}, "page-2"));
  });
  auto listed = list_config_maps(s);
  ASSERT_TRUE(listed.status) << listed.status.error().text();
  EXPECT_EQ(listed.items, (std::vector<std::string>{"a=a", "b=b", "c=c", "d=d"}));
  const auto requests = s.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(asks_json(requests[2]));
  EXPECT_EQ(requests[2].target, "/api/v1/namespaces/ns/configmaps?limit=25000&continue=page-2");
}

// A reader that throws at an item is the decoder failing there too: the item
// is read again, and a second throw fails the list, naming it.
TEST(BuiltInList, AThrowWhileAnItemIsHandedOverReadsItAgainThenFailsTheListNamingIt) {
  struct Case {
    const char* name;
    int throws;  // at "b"
    const char* error;
  } cases[] = {
      {"once", 1, nullptr},
      {"again", 2,
       "configmaps \"ns/b\" cannot be read: reading the item threw: no such row; read again as JSON: handing it on "
       "threw: no such row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ListServer s([&](const RecordedRequest& r) {
      if (asks_json(r)) return answer("application/json", json_page({"a", "b", "c"}));
      return answer(std::string(kube::pb::kProtobufMediaType),
                    protobuf_page({config_map("a"), config_map("b"), config_map("c")}));
    });
    int left = c.throws;
    auto listed = list_config_maps(s, [&](const std::string& name) {
      if (name == "b" && left-- > 0) throw std::out_of_range("no such row");
    });
    if (!c.error) {
      ASSERT_TRUE(listed.status) << listed.status.error().text();
      EXPECT_EQ(listed.items, (std::vector<std::string>{"a=a", "c=c", "b=b"}));
      continue;
    }
    ASSERT_FALSE(listed.status);
    EXPECT_EQ(listed.status.error().text(), c.error);
  }
}

// A page that names the next one before its items is read while the next is
// asked for; a throw there fails the list instead of ending the page early.
TEST(BuiltInList, AThrowWhileAPageIsReadBesideTheNextFailsTheList) {
  // The first page's items are sent once the second page is asked for.
  std::promise<void> second_asked;
  const std::shared_future<void> asked = second_asked.get_future().share();
  testing::ListServer s([&](const RecordedRequest& r) {
    if (r.target.find("continue=page-2") != std::string::npos) {
      second_asked.set_value();
      return answer("application/json", json_page({"c"}));
    }
    const std::string page = json_page({"a", "b"}, "page-2");
    const auto items = page.find("\"items\"");
    TestResponse t = answer("application/json", "");
    t.chunks = {page.substr(0, items), page.substr(items)};
    t.before_last_chunk = asked;
    return t;
  });
  auto listed = list_config_maps(s, [](const std::string& name) {
    if (name == "a") throw std::out_of_range("no such row");
  });
  ASSERT_FALSE(listed.status) << "listed short: " << listed.items.size();
  EXPECT_EQ(listed.status.error().text(), "reading the list threw: no such row");
}

}  // namespace
}  // namespace lumavane::cluster::rows
