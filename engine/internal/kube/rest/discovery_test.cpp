/*
 * Checks the discovery decoders, the kind lookup built on them and the access review messages, all
 * on JSON held in fixture files or literals, so no server is needed. The discovery tests load
 * fixtures through a helper, and two of them share the Discovery that aggregated() builds from the
 * /api and /apis answers. Expected counts and positions therefore depend on those files, and
 * editing a fixture can break several tests. The review tests compare written JSON as exact text,
 * which also pins key order and which keys are left out.
 */
#include "kube/rest/discovery.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "json/decode.hpp"
#include "json/write.hpp"
#include "kube/rest/access_review.hpp"
#include "kube/rest/kube_errc.hpp"
#include "kube/rest/rest_mapper.hpp"

namespace lumavane::kube {
namespace {

// Uses EXPECT because ASSERT needs a function returning void. A fixture that fails to parse is
// reported by name and replaced by a null value, so the test carries on to its own checks.
boost::json::value fixture(const std::string& name) {
  std::ifstream in(std::string(LUMAVANE_KUBE_REST_TESTDATA) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  EXPECT_TRUE(v.ok()) << name;
  return v.ok() ? *v : boost::json::value();
}

// The order matters: /api goes in first, so the core group is groups[0] and its v1 is
// group_versions[0].
Discovery aggregated() {
  Discovery d;
  EXPECT_TRUE(add_aggregated_discovery(d, fixture("aggregated_api.json")).ok());
  EXPECT_TRUE(add_aggregated_discovery(d, fixture("aggregated_apis.json")).ok());
  return d;
}

TEST(DiscoveryTest, ReadsAggregatedDiscovery) {
  auto d = aggregated();
  ASSERT_EQ(d.groups.size(), 4u);
  EXPECT_EQ(d.groups[0].name, "");
  EXPECT_EQ(d.groups[2].name, "widgets.example.com");
  EXPECT_EQ(d.groups[2].versions, (std::vector<std::string>{"v2", "v1"}));
  EXPECT_EQ(d.failed, (std::vector<std::string>{"metrics.k8s.io/v1beta1"}));
  // Five versions are listed in total: v1, apps/v1, the two of widgets.example.com and the stale
  // metrics one. The stale one is in failed, which leaves four.
  ASSERT_EQ(d.group_versions.size(), 4u);

  const auto& core = d.group_versions[0];
  EXPECT_EQ(core.group_version(), "v1");
  std::vector<std::string> names;
  for (const auto& r : core.resources) names.push_back(r.name);
  // Pins the server's order with each resource followed by its sub-resources; sorting would put
  // pods/ephemeralcontainers before pods/log.
  EXPECT_EQ(names, (std::vector<std::string>{"namespaces", "namespaces/finalize", "namespaces/status", "pods",
                                             "pods/log", "pods/ephemeralcontainers", "secrets"}));
  EXPECT_FALSE(core.resources[0].namespaced);
  EXPECT_EQ(core.resources[0].short_names, (std::vector<std::string>{"ns"}));
  // Index 4 is pods/log, so this checks the scope inherited from pods.
  EXPECT_TRUE(core.resources[4].namespaced);
  // A sub-resource reports the kind of its own response, not its parent's.
  EXPECT_EQ(d.group_versions[1].resources[1].kind, "Scale");
}

// Each decoder gets the format meant for the other and must refuse it.
TEST(DiscoveryTest, RefusesAnswersOfAnotherKind) {
  Discovery d;
  auto st = add_aggregated_discovery(d, fixture("resource_list_apps_v1.json"));
  EXPECT_FALSE(st.ok());
  EXPECT_FALSE(decode_resource_list(fixture("aggregated_api.json")).ok());
}

TEST(DiscoveryTest, ReadsOneGroupVersion) {
  auto gv = decode_resource_list(fixture("resource_list_apps_v1.json"));
  ASSERT_TRUE(gv.ok()) << gv.error().text();
  EXPECT_EQ(gv->group, "apps");
  EXPECT_EQ(gv->version, "v1");
  ASSERT_EQ(gv->resources.size(), 3u);
  // The name arrives already joined in this format, unlike in the aggregated one.
  EXPECT_EQ(gv->resources[1].name, "deployments/scale");
  EXPECT_TRUE(gv->resources[0].namespaced);
}

TEST(DiscoveryTest, MapsKindsToResources) {
  auto d = aggregated();
  struct Case {
    const char* group;
    // Empty means any version, tried in the group's order of preference. Gadget then resolves to
    // v2, while Widget resolves to v1 although v2 is listed first.
    const char* version;
    const char* kind;
    const char* resource;  // nullptr: no match
    const char* at_version;
    // Compared per version: Gadget is cluster-wide in v2 but namespaced in v1.
    bool namespaced;
  } cases[] = {
      {"", "", "Pod", "pods", "v1", true},
      {"", "v1", "Namespace", "namespaces", "v1", false},
      {"apps", "v1", "Deployment", "deployments", "v1", true},
      {"widgets.example.com", "", "Gadget", "gadgets", "v2", false},
      {"widgets.example.com", "v1", "Gadget", "gadgets", "v1", true},
      {"widgets.example.com", "", "Widget", "widgets", "v1", true},
      {"apps", "v1", "Scale", nullptr, "", false},
      {"", "v1", "pod", nullptr, "", false},
      {"apps", "v2", "Deployment", nullptr, "", false},
      {"metrics.k8s.io", "", "NodeMetrics", nullptr, "", false},
  };
  for (const auto& c : cases) {
    auto m = map_kind(d, c.group, c.version, c.kind);
    // The misses cover a kind that belongs to a sub-resource (Scale), a kind in the wrong case
    // (pod), an unlisted version (apps/v2) and a group whose one version is stale, so its
    // resources were not read.
    if (!c.resource) {
      ASSERT_FALSE(m.ok()) << c.kind;
      EXPECT_TRUE(m.error().is(KubeErrc::unknown_kind));
      continue;
    }
    ASSERT_TRUE(m.ok()) << c.kind << ": " << m.error().text();
    EXPECT_EQ(m->resource, c.resource) << c.kind;
    EXPECT_EQ(m->version, c.at_version) << c.kind;
    EXPECT_EQ(m->namespaced, c.namespaced) << c.kind;
  }
  EXPECT_EQ(map_kind(d, "apps", "v2", "Deployment").error().text(),
            "no matches for kind \"Deployment\" in version \"apps/v2\"");
}

TEST(DiscoveryTest, SplitsApiVersions) {
  EXPECT_EQ(*split_api_version("apps/v1"), (std::pair<std::string, std::string>{"apps", "v1"}));
  EXPECT_EQ(*split_api_version("v1"), (std::pair<std::string, std::string>{"", "v1"}));
  EXPECT_EQ(*split_api_version(""), (std::pair<std::string, std::string>{"", ""}));
  // A lone slash splits into two empty halves and is accepted; the split checks the number of
  // slashes, not whether the parts are filled.
  EXPECT_EQ(*split_api_version("/"), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_FALSE(split_api_version("a/b/c").ok());
}

TEST(AccessReviewTest, BuildsTheReviewAndReadsTheAnswer) {
  AccessQuestion q;
  q.verb = "list";
  q.resource = "namespaces";
  // No namespace was set, so the key is absent rather than written as an empty string.
  EXPECT_EQ(
      json::write(access_review_object(q)),
      R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectAccessReview","spec":{"resourceAttributes":{"verb":"list","resource":"namespaces"}}})");
  AccessQuestion path;
  path.verb = "get";
  // Setting a path switches the spec from resourceAttributes to nonResourceAttributes.
  path.non_resource_path = "/healthz";
  EXPECT_EQ(
      json::write(access_review_object(path)),
      R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectAccessReview","spec":{"nonResourceAttributes":{"path":"/healthz","verb":"get"}}})");

  auto answer = decode_access_answer(*json::parse(R"({"status":{"allowed":false,"denied":true,"reason":"no rule"}})"));
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(answer->allowed);
  EXPECT_TRUE(answer->denied);
  EXPECT_EQ(answer->reason, "no rule");
  // A string where a boolean belongs must fail, so that "yes" is not read as a decision.
  EXPECT_FALSE(decode_access_answer(*json::parse(R"({"status":{"allowed":"yes"}})")).ok());
}

TEST(AccessReviewTest, SubjectReviewNamesTheIdentity) {
  AccessQuestion q;
  q.verb = "get";
  q.resource = "pods";
  q.ns = "team";
  EXPECT_EQ(
      json::write(subject_access_review_object(q, {"alice", {"devs", "system:authenticated"}})),
      R"({"apiVersion":"authorization.k8s.io/v1","kind":"SubjectAccessReview","spec":{"resourceAttributes":)"
      R"({"namespace":"team","verb":"get","resource":"pods"},"user":"alice","groups":["devs","system:authenticated"]}})");
  // A group alone has no user name; its groups are still sent when empty.
  AccessQuestion path;
  path.verb = "get";
  path.non_resource_path = "/healthz";
  EXPECT_EQ(json::write(subject_access_review_object(path, {"", {}})),
            R"({"apiVersion":"authorization.k8s.io/v1","kind":"SubjectAccessReview","spec":{"nonResourceAttributes":)"
            R"({"path":"/healthz","verb":"get"},"groups":[]}})");
}

TEST(AccessReviewTest, RulesReviewAsksInOneNamespaceAndListsBothKindsOfRule) {
  EXPECT_EQ(json::write(rules_review_object("team")),
            R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectRulesReview","spec":{"namespace":"team"}})");
  EXPECT_EQ(json::write(rules_review_object("")),
            R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectRulesReview","spec":{}})");

  auto answer = decode_rules_answer(*json::parse(
      R"({"status":{"resourceRules":[{"verbs":["get"],"apiGroups":[""],"resources":["pods"],"resourceNames":["web"]}],)"
      R"("nonResourceRules":[{"verbs":["get"],"nonResourceURLs":["/healthz"]}],"incomplete":true,)"
      R"("evaluationError":"webhook unreachable"}})"));
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  // Both lists end up in one vector, resource rules first. Which of resources and
  // non_resource_urls is filled tells the two sorts apart.
  ASSERT_EQ(answer->rules.size(), 2u);
  EXPECT_EQ(answer->rules[0].resource_names, std::vector<std::string>{"web"});
  EXPECT_TRUE(answer->rules[0].non_resource_urls.empty());
  EXPECT_EQ(answer->rules[1].non_resource_urls, std::vector<std::string>{"/healthz"});
  EXPECT_TRUE(answer->rules[1].resources.empty());
  // A partial evaluation is still a successful decode: the rules found are kept, and the flag and
  // error text travel with them.
  EXPECT_TRUE(answer->incomplete);
  EXPECT_EQ(answer->evaluation_error, "webhook unreachable");
  // The server leaves out what is empty.
  auto bare = decode_rules_answer(*json::parse(R"({"status":{"incomplete":false}})"));
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare->rules.empty());
  // An absent list means no rules, but an object in place of the array is an error.
  EXPECT_FALSE(decode_rules_answer(*json::parse(R"({"status":{"resourceRules":{}}})")).ok());
}

}  // namespace
}  // namespace lumavane::kube
