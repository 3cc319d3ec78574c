#include "kube/rest/resource_path.hpp"

#include <gtest/gtest.h>

#include "kube/rest/kube_errc.hpp"
#include "kube/rest/request_options.hpp"

namespace lumavane::kube {
namespace {

struct PathCase {
  const char* label;
  ResourcePath path;
  const char* want;  // nullptr: must fail
};

TEST(ResourcePathTest, BuildsAndEscapesEverySegment) {
  const PathCase cases[] = {
      {"core collection", ResourcePath::core("pods"), "/api/v1/pods"},
      {"namespaced object", ResourcePath::core("pods").in("default").named("web-0"),
       "/api/v1/namespaces/default/pods/web-0"},
      {"sub-resource", ResourcePath::core("pods").in("ns").named("p").sub("log"), "/api/v1/namespaces/ns/pods/p/log"},
      {"group path", ResourcePath::of("apps", "v1", "deployments").in("kube-system"),
       "/apis/apps/v1/namespaces/kube-system/deployments"},
      {"cluster-scoped group object",
       ResourcePath::of("rbac.authorization.k8s.io", "v1", "clusterroles").named("admin"),
       "/apis/rbac.authorization.k8s.io/v1/clusterroles/admin"},
      {"query characters in a name are escaped", ResourcePath::core("pods").in("a").named("x?watch=true&y"),
       "/api/v1/namespaces/a/pods/x%3Fwatch%3Dtrue%26y"},
      {"spaces and unicode escaped", ResourcePath::core("configmaps").in("a").named("my map\xc3\xa9"),
       "/api/v1/namespaces/a/configmaps/my%20map%C3%A9"},
      {"service proxy with port name",
       ResourcePath::core("services").in("ns").named("https:web:443").sub("proxy", "/healthz/ready"),
       "/api/v1/namespaces/ns/services/https%3Aweb%3A443/proxy/healthz/ready"},
      {"proxy root keeps its slash", ResourcePath::core("services").in("ns").named("http:web:80").sub("proxy", "/"),
       "/api/v1/namespaces/ns/services/http%3Aweb%3A80/proxy/"},
      {"proxy tail keeps a trailing slash and escapes",
       ResourcePath::core("services").in("ns").named("web").sub("proxy", "a b/%2e/"),
       "/api/v1/namespaces/ns/services/web/proxy/a%20b/%252e/"},
      {"slash in a name", ResourcePath::core("pods").in("ns").named("../secrets"), nullptr},
      {"dot-dot name", ResourcePath::core("pods").in("ns").named(".."), nullptr},
      {"dot namespace", ResourcePath::core("pods").in("."), nullptr},
      {"percent in a name", ResourcePath::core("pods").in("ns").named("a%2fb"), nullptr},
      {"slash in a namespace", ResourcePath::core("pods").in("kube-system/secrets"), nullptr},
      {"empty resource", ResourcePath::core(""), nullptr},
      {"slash in a resource", ResourcePath::core("pods/log"), nullptr},
      {"slash in a sub-resource", ResourcePath::core("pods").in("ns").named("p").sub("log/../../x"), nullptr},
      {"dot-dot in a proxy tail", ResourcePath::core("services").in("ns").named("web").sub("proxy", "a/../../secrets"),
       nullptr},
      {"sub-resource without a name", ResourcePath::core("pods").in("ns").sub("log"), nullptr},
      {"group with a slash", ResourcePath::of("apps/v1", "v1", "deployments"), nullptr},
      {"upper-case version", ResourcePath::of("apps", "V1", "deployments"), nullptr},
      {"empty version", ResourcePath::of("apps", "", "deployments"), nullptr},
  };
  for (const auto& c : cases) {
    auto got = build_path(c.path);
    if (c.want) {
      ASSERT_TRUE(got.ok()) << c.label << ": " << got.error().text();
      EXPECT_EQ(*got, c.want) << c.label;
    } else {
      ASSERT_FALSE(got.ok()) << c.label << " built " << *got;
      EXPECT_TRUE(got.error().is(KubeErrc::invalid_path_segment) || got.error().is(KubeErrc::invalid_request))
          << c.label;
    }
  }
}

TEST(ResourcePathTest, QueryValuesAreEncoded) {
  Query q;
  q.add("labelSelector", "app in (web,api),tier!=db").add("fieldSelector", "status.phase=Running&x=1");
  EXPECT_EQ(q.encoded(),
            "?labelSelector=app%20in%20%28web%2Capi%29%2Ctier%21%3Ddb&fieldSelector=status.phase%3DRunning%26x%3D1");
  EXPECT_EQ(Query().encoded(), "");
}

TEST(ResourcePathTest, OptionsBecomeQueryParameters) {
  Query list;
  add_list_options(list, ListOptions{"app=web", "metadata.name=x", 200, "abc+/=", "", 30});
  EXPECT_EQ(
      list.encoded(),
      "?labelSelector=app%3Dweb&fieldSelector=metadata.name%3Dx&limit=200&continue=abc%2B%2F%3D&timeoutSeconds=30");
  Query write;
  add_write_options(write, WriteOptions{true, "lumavane"});
  EXPECT_EQ(write.encoded(), "?dryRun=All&fieldManager=lumavane");
  Query none;
  add_list_options(none, {});
  add_write_options(none, {});
  EXPECT_TRUE(none.empty());
}

TEST(ResourcePathTest, DeleteOptionsBody) {
  EXPECT_EQ(delete_options_body({}), "");
  EXPECT_EQ(delete_options_body(DeleteOptions{false, 0, ""}),
            R"({"kind":"DeleteOptions","apiVersion":"v1","gracePeriodSeconds":0})");
  EXPECT_EQ(delete_options_body(DeleteOptions{true, std::nullopt, "Foreground"}),
            R"({"kind":"DeleteOptions","apiVersion":"v1","propagationPolicy":"Foreground","dryRun":["All"]})");
}

TEST(ResourcePathTest, RawPathsAreChecked) {
  const std::pair<const char*, bool> cases[] = {
      {"/apis/metrics.k8s.io/v1beta1/nodes", true},
      {"/apis/metrics.k8s.io/v1beta1/namespaces/a%20b/pods/p", true},
      {"/version", true},
      {"/livez?verbose", true},
      {"/healthz/", true},
      {"/api/v1/namespaces/ns/services/http:web:80/proxy/", true},
      {"", false},
      {"apis/x", false},
      {"//evil.example/api", false},
      {"/api/../secrets", false},
      {"/api/%2e%2E/secrets", false},
      {"/api/./v1", false},
      {"/api/v1#frag", false},
      {"/api/v1 pods", false},
      {"/api/%zz", false},
      {"/api/%2", false},
      {"/api/v1\r\nHost: x", false},
  };
  for (const auto& [path, ok] : cases) {
    EXPECT_EQ(check_raw_path(path).ok(), ok) << path;
  }
}

}  // namespace
}  // namespace lumavane::kube
