// The resources repository's rules: manifests, namespaces, YAML and the
// kinds of API errors.

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "adapters/outbound/kubernetes/resources_adapter.hpp"
#include "domain/shared/errors.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::kubernetes::resources_rules {
namespace {

namespace bj = boost::json;

// Success reads as "", which lets one expected-text column in the tables cover both outcomes.
std::string text(const Status& st) { return st.ok() ? "" : st.error().text(); }
template <class T>
std::string text(const Result<T>& r) {
  return r.ok() ? "" : r.error().text();
}
template <class T>
bool invalid(const Result<T>& r) {
  // KindOf gives null for an error without a kind, so it is tested before being dereferenced.
  return !r.ok() && shared::KindOf(r.error()) && *shared::KindOf(r.error()) == shared::kind::invalid;
}

// Runs parseManifest and then manifestIdentity, the same order as async_Apply, so each row shows
// which of the two steps stops a manifest and with what text.
TEST(ResourcesManifest, ParseAndIdentity) {
  struct Case {
    const char* name;
    const char* yaml;
    // A text ending in a space is matched as a prefix only, because the YAML parser's own wording
    // follows it.
    std::string error;  // "" when the identity reads
  };
  // Null (`~`) is expected to fail as an empty manifest and not as a scalar, so the YAML reader
  // must leave null documents out. The row with three documents shows the same: five separators
  // surround a, b and c, and the blank stretches between and after them are not counted. In the
  // row with two, the second lacks a name, yet the count is what gets reported because it is
  // checked first.
  const Case cases[] = {
      {"complete", "apiVersion: ' apps/v1 '\nkind: Deployment\nmetadata:\n  name: ' web '\n", ""},
      {"a list", "- a\n- b\n", "invalid YAML: cannot read a sequence as a mapping"},
      {"a scalar", "hello", "invalid YAML: cannot read a scalar as a mapping"},
      {"not YAML", "a: [1, 2\n", "invalid YAML: "},
      {"null", "~\n", "manifest must be a non-empty YAML mapping"},
      {"empty mapping", "{}\n", "manifest must be a non-empty YAML mapping"},
      {"no apiVersion", "kind: X\nmetadata: {name: a}\n", "apiVersion is required in the manifest"},
      {"apiVersion not a text", "apiVersion: 1\nkind: X\nmetadata: {name: a}\n",
       "apiVersion is required in the manifest"},
      {"blank kind", "apiVersion: v1\nkind: ' '\nmetadata: {name: a}\n", "kind is required in the manifest"},
      {"no metadata", "apiVersion: v1\nkind: X\n", "metadata.name is required in the manifest"},
      {"metadata not a mapping", "apiVersion: v1\nkind: X\nmetadata: [a]\n",
       "metadata.name is required in the manifest"},
      {"two documents", "apiVersion: v1\nkind: X\nmetadata: {name: a}\n---\napiVersion: v1\nkind: Y\n",
       "the manifest holds 2 documents; apply one object at a time"},
      {"three documents, empty ones left out", "---\na: 1\n---\n---\nb: 2\n---\nc: 3\n---\n",
       "the manifest holds 3 documents; apply one object at a time"},
      {"separators around one document", "---\napiVersion: ' apps/v1 '\nkind: D\nmetadata: {name: web}\n---\n", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parseManifest(c.yaml);
    std::string got;
    if (!parsed) {
      // Every refusal must be of the invalid kind, so that it reads as the user's mistake and not
      // as a cluster failure.
      EXPECT_TRUE(invalid(parsed)) << c.name;
      got = text(parsed);
    } else {
      auto id = manifestIdentity(*parsed);
      if (id) {
        // Any row that succeeds has to use these two values once trimmed; a new passing row with
        // another name would fail here.
        EXPECT_EQ(id->apiVersion, "apps/v1");
        EXPECT_EQ(id->name, "web");
      } else {
        EXPECT_TRUE(invalid(id)) << c.name;
      }
      got = text(id);
    }
    // The empty test comes first because back() on an empty string is undefined.
    if (c.error.empty() || c.error.back() != ' ') {
      EXPECT_EQ(got, c.error) << c.name;
    } else {
      // rfind limited to position 0 is a starts-with test.
      EXPECT_EQ(got.rfind(c.error, 0), 0u) << c.name << ": " << got;
    }
  }
}

TEST(ResourcesManifest, ApiVersionCheck) {
  EXPECT_EQ(text(checkAPIVersion(" apps/v1 ")), "");
  EXPECT_EQ(text(checkAPIVersion("v1")), "");
  // The value appears twice: quoted untrimmed by the adapter, then inside the splitter's own
  // message. A group version has at most one slash, and this has two.
  EXPECT_EQ(text(checkAPIVersion("a/b/c")), "invalid apiVersion \"a/b/c\": unexpected GroupVersion string: a/b/c");
}

TEST(ResourcesManifest, NamespaceReconciliation) {
  struct Case {
    const char* name;
    bool namespaced;
    const char *manifest, *request;
    // Holds either outcome, and `refused` tells which, so a namespace can't be mistaken for an
    // error text.
    std::string want;  // the namespace, or the refusal
    bool refused;
  };
  // Blanks are placed on purpose: " " must count as no namespace, and "team-a" against " team-a"
  // as equal. The last two rows pin the asymmetry for cluster-scoped kinds, where the manifest's
  // namespace vanishes quietly and the request's is an error.
  const Case cases[] = {
      {"namespaced, none given", true, "", " ", "metadata.namespace is required for namespaced resource \"Deployment\"",
       true},
      {"namespaced, the manifest's", true, " team-b ", "", "team-b", false},
      {"namespaced, the request's", true, "", " team-a ", "team-a", false},
      {"namespaced, both equal", true, "team-a", " team-a", "team-a", false},
      {"namespaced, both differ", true, "team-b", "team-a",
       "manifest namespace \"team-b\" does not match ref namespace \"team-a\"", true},
      {"cluster-scoped drops the manifest's", false, "team-b", "", "", false},
      {"cluster-scoped refuses the request's", false, "", "team-a",
       "resource \"Deployment\" is cluster-scoped and cannot use namespace \"team-a\"", true},
  };
  for (const auto& c : cases) {
    auto got = normalizeNamespace("Deployment", c.namespaced, c.manifest, c.request);
    EXPECT_EQ(!got.ok(), c.refused) << c.name;
    EXPECT_EQ(got.ok() ? *got : got.error().text(), c.want) << c.name;
    if (!got.ok()) {
      EXPECT_TRUE(invalid(got)) << c.name;
    }
  }
}

TEST(ResourcesManifest, YamlWithoutManagedFieldsAndStatusWhenAsked) {
  const auto object = bj::parse(R"({"kind":"ConfigMap","apiVersion":"v1","status":{"phase":"x"},)"
                                R"("metadata":{"name":"a","managedFields":[{"manager":"m"}]},"data":{"k":"v"}})");
  // The input starts with kind, so an exact match beginning with apiVersion also pins the sorting
  // of keys.
  EXPECT_EQ(*marshalResource(&object, true), "apiVersion: v1\ndata:\n  k: v\nkind: ConfigMap\nmetadata:\n  name: a\n");
  // Status is still found after the call that dropped it, which shows that marshalResource edits a
  // copy.
  auto kept = *marshalResource(&object, false);
  EXPECT_NE(kept.find("status:\n  phase: x\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("managedFields"), std::string::npos) << kept;
  // A default-constructed value is JSON null, a different case from the null pointer below; both
  // must give the same error.
  const bj::value null;
  EXPECT_EQ(text(marshalResource(&null, false)), "resource object is empty");
  EXPECT_EQ(text(marshalResource(nullptr, true)), "resource object is empty");
}

TEST(ResourcesErrors, KindsAndText) {
  const domain::resources::Ref ref{"apps/v1", "Deployment", "deployments", "web", "shop"};
  struct Case {
    unsigned code;
    const char* reason;
    const char* kind;
  };
  // The reason outranks the code: 500 is a timeout with ServerTimeout but unavailable with
  // InternalError, and 429 is a timeout although it lies in the 4xx range. The rows for 422, 400
  // and 405 have reasons that kind_of_status does not name, so their code makes them invalid; 502
  // with no reason falls through to unavailable.
  const Case cases[] = {
      {404, "NotFound", "not_found"},
      {401, "Unauthorized", "unauthorized"},
      {403, "Forbidden", "forbidden"},
      {409, "Conflict", "conflict"},
      {409, "AlreadyExists", "conflict"},
      {504, "Timeout", "timeout"},
      {500, "ServerTimeout", "timeout"},
      {429, "TooManyRequests", "timeout"},
      {503, "ServiceUnavailable", "unavailable"},
      {500, "InternalError", "unavailable"},
      {422, "Invalid", "invalid"},
      {400, "BadRequest", "invalid"},
      {405, "MethodNotAllowed", "invalid"},
      {502, "", "unavailable"},
  };
  for (const auto& c : cases) {
    const std::string body =
        std::string(R"({"kind":"Status","status":"Failure","message":"server says no","reason":")") + c.reason +
        R"(","code":)" + std::to_string(c.code) + "}";
    auto mapped = mapResourceError("get", kube::api_error(c.code, body), ref);
    // ASSERT ends the test here, since the next line dereferences the pointer.
    ASSERT_NE(shared::KindOf(mapped), nullptr) << c.reason;
    EXPECT_EQ(*shared::KindOf(mapped), c.kind) << c.code << " " << c.reason;
    EXPECT_EQ(mapped.text(), "Failed to get Deployment \"web\": server says no") << c.reason;
    // The API status stays reachable through the mapped error.
    EXPECT_NE(kube::api_status_of(mapped), nullptr);
  }
  // With an empty kind the text falls back to the resource name, and with no API status behind it
  // the error is unavailable.
  auto plain =
      mapResourceError("delete", Error("dial tcp: connection refused"), {"v1", "", "configmaps", "settings", ""});
  EXPECT_EQ(*shared::KindOf(plain), "unavailable");
  EXPECT_EQ(plain.text(), "Failed to delete configmaps \"settings\": dial tcp: connection refused");
  auto own = shared::Validation("namespace is required");
  // No "Failed to apply" in front: an error that has a kind comes back untouched.
  EXPECT_EQ(mapResourceError("apply", own, ref).text(), "namespace is required");
}

}  // namespace
}  // namespace lumavane::kubernetes::resources_rules
