// Ingress methods through the real engine against the local test cluster:
// the list with the certificate check of Secrets made at test time, create
// and replace from YAML, the namespace rules of an apply, refusals, the YAML
// view and deletes. Every test works in Kubernetes namespaces of its own.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kube/transport/testing/test_certs.hpp"
#include "kube/util/base64.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::ingresses_it {
namespace {

using namespace workloads_it;
using namespace std::chrono_literals;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// Gives an empty string for a value that isn't a string, so a field of the wrong type fails its
// comparison with a readable message instead of throwing.
std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

// In seconds so that multiples such as `-kDay` and `90 * kDay` fit the parameters of the `leaf`
// lambda below without a cast.
constexpr auto kDay = std::chrono::seconds(24h);

// The type is Opaque because the API server rejects a `kubernetes.io/tls` Secret that has no
// `tls.key`, and only `tls.crt` is written here. Base64 keeps the line breaks of a PEM out of the
// JSON; `name` is spliced in as it stands and must need no escaping.
std::string secret(const std::string& name, const std::string& tls_crt) {
  return R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":")" + name +
         R"("},"type":"Opaque","data":{"tls.crt":")" + kube::base64_encode(tls_crt) + R"("}})";
}

// A JSON string literal of `s` (the manifests hold only plain text).
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Only the prefix is added here; the character itself follows through the append at the end of
    // the loop, so `a"b` becomes `"a\"b"`.
    if (c == '"' || c == '\\') out += '\\';
    // JSON allows no raw line break inside a string. The `continue` keeps the original character
    // from being appended after its escape.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Finds a row by namespace and name together, as a name is unique only within its namespace. The
// pointer leads into `list`, so it is good only while that value lives; no match gives nullptr.
const bj::value* row_named(const bj::value& list, const std::string& ns, const std::string& name) {
  for (const auto& row : list.at("items").as_array()) {
    if (text(row.at("namespace")) == ns && text(row.at("name")) == name) return &row;
  }
  return nullptr;
}

// GoogleTest builds a new fixture for each test, so each gets its own Kubectl. It exists only once
// SetUp has run, and `kubectl()` dereferences it without a check.
class Ingresses : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  std::unique_ptr<Kubectl> kubectl_;
};

// Two Ingresses cover the shapes of a row between them: "web" has rules, an annotation class and
// six TLS entries, "api" has a class field, a default backend and no rules. Both name the Secret
// "valid".
TEST_F(Ingresses, ListChecksEveryTlsSecretOnce) {
  TestNamespace ns(kubectl(), "ing-it-list");
  kube::testing::TestPki pki;
  // Both bounds are offsets, negative for the past. Subject and DNS names stay the same for each
  // certificate, so the rows below can differ only by their validity period.
  const auto leaf = [&](std::chrono::seconds from, std::chrono::seconds to) {
    return pki.leaf("web.test", from, to, "DNS:web.test,DNS:www.web.test").cert_pem;
  };
  // One Secret for each outcome that needs a stored object: 90 days left must read Valid, 29 days
  // Expiring, and an end one second ago Expired. "not-pem" is valid base64 of something that is no
  // certificate.
  for (const auto& manifest : {secret("valid", leaf(-kDay, 90 * kDay)), secret("expiring", leaf(-kDay, 29 * kDay)),
                               secret("expired", leaf(-2 * kDay, -1s)), secret("not-pem", "plain text")}) {
    ASSERT_EQ(kubectl().apply(ns.name(), manifest).status, 0) << manifest;
  }
  // The order of the `tls` entries matters, since the expectations below are matched to them by
  // index. "absent" names a Secret that was not created, and the last entry has hosts but no
  // Secret name.
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"networking.k8s.io/v1","kind":"Ingress",
      "metadata":{"name":"web","annotations":{"kubernetes.io/ingress.class":"legacy"}},
      "spec":{"rules":[{"host":"web.test","http":{"paths":[
        {"path":"/","pathType":"Prefix","backend":{"service":{"name":"web","port":{"name":"http"}}}},
        {"path":"/api","pathType":"Exact","backend":{"service":{"name":"api","port":{"number":8080}}}}]}}],
        "tls":[{"hosts":["web.test","other.test"],"secretName":"valid"},{"hosts":["e.test"],"secretName":"expiring"},
          {"secretName":"expired"},{"secretName":"not-pem"},{"secretName":"absent"},{"hosts":["n.test"]}]}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"networking.k8s.io/v1","kind":"Ingress",
      "metadata":{"name":"api"},"spec":{"ingressClassName":"nginx",
        "defaultBackend":{"service":{"name":"fallback","port":{"number":80}}},
        "tls":[{"secretName":"valid"}]}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());

  const auto list = engine.result("ingresses.list", R"({"namespace":")" + ns.name() + R"("})");
  ASSERT_TRUE(list.is_object());
  EXPECT_EQ(list.at("totalCount"), 2);
  ASSERT_EQ(list.at("items").as_array().size(), 2u);
  // "web" was applied first, so "api" in front shows that the rows are sorted by name and not by
  // creation.
  EXPECT_EQ(text(list.at("items").at(0).at("name")), "api");
  EXPECT_EQ(text(list.at("items").at(1).at("name")), "web");

  const auto& web = list.at("items").at(1).as_object();
  // This Ingress sets no `ingressClassName`, so the class can only come from the
  // `kubernetes.io/ingress.class` annotation.
  EXPECT_EQ(text(web.at("className")), "legacy");
  EXPECT_EQ(text(web.at("status")), "Pending");
  // Hosts of the rules come first, then those of the TLS entries in manifest order. `web.test`
  // stands in both and is listed once.
  EXPECT_EQ(bj::serialize(web.at("hosts")), R"(["web.test","other.test","e.test","n.test"])");
  // `servicePort` is a string in either case: the named port stays "http" and the number 8080
  // becomes "8080".
  EXPECT_EQ(bj::serialize(web.at("paths")),
            R"([{"host":"web.test","path":"/","pathType":"Prefix","serviceName":"web","servicePort":"http"},)"
            R"({"host":"web.test","path":"/api","pathType":"Exact","serviceName":"api","servicePort":"8080"}])");
  EXPECT_FALSE(web.contains("defaultBackend"));
  const auto& tls = web.at("tls").as_array();
  // Has to be an ASSERT: the loop and the lines after it index up to `tls[5]`, which a shorter
  // array would not have.
  ASSERT_EQ(tls.size(), 6u);
  struct Want {
    std::string status;
    std::string message;
  };
  // In the order of the manifest's entries: valid, expiring, expired, not-pem, absent, and the one
  // without a `secretName`. The two Missing rows differ only in their message.
  const std::vector<Want> want = {{"Valid", ""},
                                  {"Expiring", ""},
                                  {"Expired", ""},
                                  {"Invalid", "tls.crt is not valid PEM data"},
                                  {"Missing", "TLS secret not found"},
                                  {"Missing", "No TLS secret configured"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& row = tls[i].as_object();
    EXPECT_EQ(text(row.at("status")), want[i].status) << bj::serialize(row);
    // An empty message also selects the branch. A certificate that could be parsed, even an
    // expired one, has its details and no `message` key; the other rows have a message and no
    // `subject`.
    if (want[i].message.empty()) {
      EXPECT_FALSE(row.contains("message")) << bj::serialize(row);
      EXPECT_EQ(text(row.at("subject")), "CN=web.test") << bj::serialize(row);
      EXPECT_EQ(text(row.at("issuer")), "CN=lumavane test CA") << bj::serialize(row);
      EXPECT_EQ(bj::serialize(row.at("dnsNames")), R"(["web.test","www.web.test"])");
      EXPECT_TRUE(text(row.at("notAfter")).ends_with("Z")) << bj::serialize(row);
    } else {
      EXPECT_EQ(text(row.at("message")), want[i].message) << bj::serialize(row);
      EXPECT_FALSE(row.contains("subject")) << bj::serialize(row);
    }
  }
  EXPECT_EQ(bj::serialize(tls[0].at("hosts")), R"(["web.test","other.test"])");
  // The "expired" entry lists no hosts, and must still give an empty array rather than a missing
  // key.
  EXPECT_EQ(bj::serialize(tls[2].at("hosts")), "[]");
  // Without a Secret name the key is left out, not sent as an empty string.
  EXPECT_FALSE(tls[5].as_object().contains("secretName"));

  const auto& api = list.at("items").at(0).as_object();
  EXPECT_EQ(text(api.at("className")), "nginx");
  // Service and port are joined into one string, here "fallback" and 80. "web" has no default
  // backend, and its row has no such key.
  EXPECT_EQ(text(api.at("defaultBackend")), "fallback:80");
  EXPECT_EQ(text(api.at("tls").at(0).at("status")), "Valid");
  EXPECT_FALSE(text(api.at("creationTimestamp")).empty());
  EXPECT_FALSE(text(api.at("age")).empty());

  // Every namespace: ours among them, in order.
  const auto all = engine.result("ingresses.list", R"({"namespace":"all"})");
  ASSERT_TRUE(all.is_object());
  EXPECT_NE(row_named(all, ns.name(), "web"), nullptr);
  const auto& items = all.at("items").as_array();
  // Compares each row with the one before it; pairs order by namespace first and by name second.
  // The comparison is strict, so a row listed twice fails as well.
  for (std::size_t i = 1; i < items.size(); ++i) {
    const auto before = std::pair(text(items[i - 1].at("namespace")), text(items[i - 1].at("name")));
    const auto after = std::pair(text(items[i].at("namespace")), text(items[i].at("name")));
    EXPECT_LT(before, after) << before.first << "/" << before.second << " before " << after.first << "/"
                             << after.second;
  }

  // An empty namespace answers an empty list, not null.
  TestNamespace empty(kubectl(), "ing-it-empty");
  EXPECT_EQ(bj::serialize(engine.result("ingresses.list", R"({"namespace":")" + empty.name() + R"("})")),
            R"({"items":[],"totalCount":0})");
}

// The text ends inside the `paths` list, so a test can add a path by appending lines with the same
// indentation. It leaves out kind, apiVersion and namespace on purpose; tests put them in where
// they matter.
const std::string kManifest =
    "metadata:\n  name: shop\nspec:\n  rules:\n  - host: shop.test\n    http:\n      paths:\n"
    "      - path: /\n        pathType: Prefix\n        backend:\n          service:\n            name: shop\n"
    "            port:\n              number: 80\n";

// Both values go through `quoted`, because the YAML is full of line breaks that would otherwise
// make the params invalid JSON.
std::string apply_params(const std::string& ns, const std::string& yaml) {
  return R"({"namespace":)" + quoted(ns) + R"(,"yaml":)" + quoted(yaml) + "}";
}

// The steps build on each other: the create supplies the version that the later conflict needs,
// and the replace makes that version stale.
TEST_F(Ingresses, ApplyCreatesThenReplacesAndRefusesWhatIsNoIngress) {
  TestNamespace ns(kubectl(), "ing-it-apply");
  EngineSession engine(env().kubeconfig_admin());

  // Without kind and apiVersion, into the namespace of the params.
  auto created = engine.result("ingresses.apply", apply_params(ns.name(), kManifest));
  ASSERT_TRUE(created.is_object());
  EXPECT_EQ(text(created.at("name")), "shop");
  EXPECT_EQ(text(created.at("namespace")), ns.name());
  EXPECT_EQ(bj::serialize(created.at("hosts")), R"(["shop.test"])");
  auto stored = kubectl().get(ns.name(), "ingress shop");
  ASSERT_TRUE(stored.is_object());
  // Kept for two uses: to show that the replace wrote the object, and as the outdated version in
  // the conflict below.
  const auto first_version = text(stored.at("metadata").at("resourceVersion"));

  // Again with another path and a namespace in the YAML that the params override.
  auto changed = kManifest +
                 "      - path: /cart\n        pathType: Exact\n        backend:\n          service:\n"
                 "            name: cart\n            port:\n              name: web\n";
  // The search text is 13 characters long with its line break. The service's name line contains it
  // too, but `find` returns the first match, which is the one under `metadata`.
  changed.replace(changed.find("  name: shop\n"), 13, "  name: shop\n  namespace: elsewhere\n");
  auto replaced = engine.result("ingresses.apply", apply_params(ns.name(), changed));
  ASSERT_TRUE(replaced.is_object());
  EXPECT_EQ(replaced.at("paths").as_array().size(), 2u);
  stored = kubectl().get(ns.name(), "ingress shop");
  ASSERT_TRUE(stored.is_object());
  EXPECT_NE(text(stored.at("metadata").at("resourceVersion")), first_version);
  EXPECT_EQ(text(stored.at("spec").at("rules").at(0).at("http").at("paths").at(1).at("path")), "/cart");
  // kubectl hides managed fields by default, so the flag is needed to see who wrote the object.
  stored = kubectl().get(ns.name(), "ingress shop --show-managed-fields");
  ASSERT_TRUE(stored.is_object());
  bool by_engine = false;
  for (const auto& f : stored.at("metadata").at("managedFields").as_array()) {
    // One matching entry is enough. "Update" marks an ordinary write; a server-side apply would be
    // recorded as "Apply".
    by_engine = by_engine || (text(f.at("manager")) == "lumavane" && text(f.at("operation")) == "Update");
  }
  EXPECT_TRUE(by_engine);

  // A manifest naming a version older than the stored one is a conflict,
  // never a silent overwrite.
  auto stale = "apiVersion: networking.k8s.io/v1\nkind: Ingress\n" + kManifest;
  // `first_version` dates from the create and the replace has moved the object on, so the API
  // server must refuse this write.
  stale.replace(stale.find("  name: shop\n"), 13, "  name: shop\n  resourceVersion: \"" + first_version + "\"\n");
  auto conflict = engine.error("ingresses.apply", apply_params(ns.name(), stale));
  EXPECT_EQ(text(conflict.at("code")), "K8S_CONFLICT");
  EXPECT_TRUE(text(conflict.at("message")).starts_with("Failed to apply ingress: failed to apply ingress shop: "))
      << conflict;
  stored = kubectl().get(ns.name(), "ingress shop");
  // The stale manifest has one path and the stored object two, so a count of 2 proves that nothing
  // was overwritten.
  EXPECT_EQ(stored.at("spec").at("rules").at(0).at("http").at("paths").as_array().size(), 2u);

  struct Refusal {
    std::string yaml;
    std::string message;
  };
  // The third case names neither kind nor apiVersion and is still refused only for its name, as
  // both may be left out. The last message is a prefix, since the parser's own words follow it.
  const std::vector<Refusal> refusals = {
      {"apiVersion: v1\nkind: Service\nmetadata:\n  name: shop\n",
       "Failed to apply ingress: expected kind Ingress, got Service"},
      {"apiVersion: extensions/v1beta1\nkind: Ingress\nmetadata:\n  name: shop\n",
       "Failed to apply ingress: expected apiVersion networking.k8s.io/v1, got extensions/v1beta1"},
      {"spec: {}\n", "Failed to apply ingress: metadata.name is required"},
      {"metadata: [unclosed\n", "Failed to apply ingress: invalid YAML: "},
  };
  for (const auto& r : refusals) {
    auto e = engine.error("ingresses.apply", apply_params(ns.name(), r.yaml));
    EXPECT_EQ(text(e.at("code")), "K8S_CONNECTION_FAILED") << r.yaml;
    EXPECT_TRUE(text(e.at("message")).starts_with(r.message)) << r.yaml << ": " << e;
  }
  auto absent = engine.error("ingresses.apply", "");
  // -32602 is the JSON-RPC code for invalid params. It is a number, unlike the string codes above,
  // so `text` would turn it into an empty string.
  EXPECT_EQ(absent.at("code"), -32602);
  EXPECT_TRUE(text(absent.at("message")).starts_with("Invalid params: ")) << absent;
}

TEST_F(Ingresses, ApplyWithoutANamespaceTakesTheManifestsOrDefault) {
  TestNamespace ns(kubectl(), "ing-it-apply-ns");
  EngineSession engine(env().kubeconfig_admin());
  auto in_yaml = kManifest;
  in_yaml.replace(in_yaml.find("  name: shop\n"), 13, "  name: shop\n  namespace: " + ns.name() + "\n");
  // None of these values names a namespace, so the one in the YAML has to decide. The first round
  // creates the Ingress and the next two replace it.
  for (const std::string requested : {"all", "Cluster Scope", " "}) {
    auto row = engine.result("ingresses.apply", apply_params(requested, in_yaml));
    ASSERT_TRUE(row.is_object()) << requested;
    EXPECT_EQ(text(row.at("namespace")), ns.name()) << requested;
  }
  // A name of this test's own, as "default" is everyone's.
  auto unnamed = kManifest;
  unnamed.replace(unnamed.find("  name: shop\n"), 13, "  name: ing-it-default-shop\n");
  // Neither the params nor the manifest gives a namespace now, which leaves "default".
  auto row = engine.result("ingresses.apply", apply_params("Cluster Scope", unnamed));
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(text(row.at("namespace")), "default");
  EXPECT_TRUE(kubectl().get("default", "ingress ing-it-default-shop").is_object());
  // "default" outlasts the test, unlike a TestNamespace, so the Ingress is removed here
  // explicitly.
  auto deleted = engine.result("ingresses.delete", R"({"namespace":"default","name":"ing-it-default-shop"})");
  EXPECT_EQ(bj::serialize(deleted), R"({"success":true})");
}

TEST_F(Ingresses, YamlViewAndDeletes) {
  TestNamespace ns(kubectl(), "ing-it-delete");
  EngineSession engine(env().kubeconfig_admin());
  ASSERT_TRUE(engine.result("ingresses.apply", apply_params(ns.name(), kManifest)).is_object());

  // This method takes the name as `ingressName`, while `ingresses.delete` takes it as `name`.
  auto view = engine.result("ingresses.yaml", R"({"namespace":")" + ns.name() + R"(","ingressName":"shop"})");
  ASSERT_TRUE(view.is_object());
  const auto yaml = text(view.at("yaml"));
  // The applied manifest had neither line, so the view must supply both, and in this order.
  EXPECT_TRUE(yaml.starts_with("apiVersion: networking.k8s.io/v1\nkind: Ingress\n")) << yaml;
  EXPECT_NE(yaml.find("host: shop.test"), std::string::npos) << yaml;
  EXPECT_EQ(yaml.find("managedFields"), std::string::npos) << yaml;

  auto missing = engine.error("ingresses.yaml", R"({"namespace":")" + ns.name() + R"(","ingressName":"nope"})");
  EXPECT_EQ(missing.at("code"), "K8S_NOT_FOUND");
  EXPECT_TRUE(text(missing.at("message")).starts_with("Failed to get ingress YAML: failed to get ingress nope: "))
      << missing;

  const auto target = R"({"namespace":")" + ns.name() + R"(","name":"shop"})";
  EXPECT_EQ(bj::serialize(engine.result("ingresses.delete", target)), R"({"success":true})");
  // A null from `get` stands for an object that isn't there, which confirms the delete on the
  // cluster and not just in the reply.
  EXPECT_TRUE(kubectl().get(ns.name(), "ingress shop").is_null());
  // Already gone: still a success.
  EXPECT_EQ(bj::serialize(engine.result("ingresses.delete", target)), R"({"success":true})");
  // No namespace reaches no Ingress: a failure, not a delete.
  auto nowhere = engine.error("ingresses.delete", R"({"namespace":"","name":"shop"})");
  EXPECT_EQ(text(nowhere.at("code")), "K8S_CONNECTION_FAILED");
  EXPECT_EQ(text(nowhere.at("message")), "Failed to delete ingress: failed to delete ingress shop: no namespace given");
}

}  // namespace
}  // namespace lumavane::ingresses_it
