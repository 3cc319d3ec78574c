// The request layer against the local test cluster: API errors, writes with
// conflicts and dry runs, the Table form, paging, watches, discovery with a
// custom resource, access reviews and the TLS settings. Clients are built
// from TransportConfig records filled here from the cluster's files.

#include <gtest/gtest.h>

#include <unistd.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <fstream>
#include <random>
#include <sstream>

#include "kube/clientconfig/client_config.hpp"
#include "kube/kubeconfig/read.hpp"
#include "kube/rest/access_review.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/discovery.hpp"
#include "kube/rest/rest_mapper.hpp"
#include "kube/transport/transport_errc.hpp"
#include "support/cluster_env.hpp"

namespace lumavane::kube {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using test_cluster::ClusterEnv;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A suffix that keeps the objects of concurrent runs apart.
std::string unique_suffix() {
  static const std::string suffix = [] {
    std::mt19937 rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::random_device{}()));
    return std::to_string(rng() % 1000000);
  }();
  return suffix;
}

class RestIntegration : public ::testing::Test {
 protected:
  void SetUp() override { LUMAVANE_REQUIRE_CLUSTER(); }

  const ClusterEnv& env() const { return ClusterEnv::get(); }

  TransportConfig base_config() const {
    TransportConfig c;
    std::string server = env().server();  // https://127.0.0.1:<port>
    auto colon = server.rfind(':');
    c.host = "127.0.0.1";
    c.port = server.substr(colon + 1);
    c.tls.ca_pem = read_file(env().ca_file());
    c.qps = 0;
    c.request_timeout = 30s;
    return c;
  }
  TransportConfig admin_config() const {
    auto c = base_config();
    c.tls.client_cert_pem = read_file(env().value("LUMAVANE_ADMIN_CERT_FILE"));
    c.tls.client_key_pem = read_file(env().value("LUMAVANE_ADMIN_KEY_FILE"));
    return c;
  }
  TransportConfig restricted_config() const {
    auto c = base_config();
    c.tls.client_cert_pem = read_file(env().value("LUMAVANE_RESTRICTED_CERT_FILE"));
    c.tls.client_key_pem = read_file(env().value("LUMAVANE_RESTRICTED_KEY_FILE"));
    return c;
  }
  std::shared_ptr<Client> client(TransportConfig c) {
    auto made = Client::create(io_.get_executor(), std::move(c));
    EXPECT_TRUE(made.ok()) << made.error().text();
    return made.ok() ? *made : nullptr;
  }
  std::shared_ptr<Client> admin() {
    if (!admin_) admin_ = client(admin_config());
    return admin_;
  }

  template <class T>
  T run(asio::awaitable<T> op) {
    io_.restart();
    auto f = asio::co_spawn(io_, std::move(op), asio::use_future);
    io_.run();
    return f.get();
  }

  static CallContext ctx() { return CallContext::with_timeout(30s); }

  // A namespace of this run for objects that tests create; removed afterwards.
  std::string test_namespace() {
    if (ns_.empty()) {
      ns_ = "lv-rest-" + unique_suffix() + "-" + std::to_string(++namespaces_made_);
      bj::value object = {{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", ns_}}}};
      auto made = run(admin()->async_create(ctx(), ResourcePath::core("namespaces"), object));
      EXPECT_TRUE(made.ok()) << made.error().text();
    }
    return ns_;
  }
  void TearDown() override {
    if (!ns_.empty()) {
      auto gone = run(admin()->async_delete(ctx(), ResourcePath::core("namespaces").named(ns_)));
      EXPECT_TRUE(gone.ok()) << gone.error().text();
    }
  }

  static bj::value config_map(const std::string& name, const std::string& value) {
    return {{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"metadata", {{"name", name}}}, {"data", {{"key", value}}}};
  }

  asio::io_context io_;
  std::shared_ptr<Client> admin_;
  std::string ns_;
  static inline int namespaces_made_ = 0;
};

TEST_F(RestIntegration, BadTokenIsUnauthorizedAndMissingRightsAreForbidden) {
  auto bad = base_config();
  bad.bearer_token = "not-a-valid-token";
  auto denied = run(client(bad)->async_list(ctx(), ResourcePath::core("namespaces")));
  ASSERT_FALSE(denied.ok());
  EXPECT_TRUE(is_unauthorized(denied.error())) << denied.error().text();
  EXPECT_EQ(denied.error().text().find("not-a-valid-token"), std::string::npos);

  auto restricted = client(restricted_config());
  auto secrets = run(restricted->async_list(ctx(), ResourcePath::core("secrets").in(env().restricted_namespace())));
  ASSERT_FALSE(secrets.ok());
  EXPECT_TRUE(is_forbidden(secrets.error())) << secrets.error().text();
  EXPECT_NE(secrets.error().text().find("forbidden"), std::string::npos);

  auto pods = run(restricted->async_list(ctx(), ResourcePath::core("pods").in(env().restricted_namespace())));
  EXPECT_TRUE(pods.ok()) << pods.error().text();

  auto missing = run(admin()->async_get(ctx(), ResourcePath::core("configmaps").in("default").named("no-such-map")));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(is_not_found(missing.error()));
  EXPECT_EQ(missing.error().text(), "configmaps \"no-such-map\" not found");
}

// Requests the server refuses for their size: it answers (sometimes before
// the request is written whole, then closes), and the answer is what the
// client gives, and what its observer hears: the server is there.
TEST_F(RestIntegration, ARequestTooLargeIsAnsweredNotLost) {
  LUMAVANE_REQUIRE_CLUSTER();
  std::vector<Outcome> heard;
  auto config = admin_config();
  config.observer = [&heard](const Outcome& o) { heard.push_back(o); };
  auto observed = client(std::move(config));
  for (std::size_t size : {std::size_t{2} << 20, std::size_t{8} << 20}) {
    SCOPED_TRACE(size);
    heard.clear();
    auto got = run(observed->async_list(ctx(), ResourcePath::core("pods").in(std::string(size, 'x'))));
    ASSERT_FALSE(got.ok());
    const auto* status = api_status_of(got.error());
    ASSERT_NE(status, nullptr) << got.error().text();
    EXPECT_GE(status->code, 400) << got.error().text();
    EXPECT_LT(status->code, 500) << got.error().text();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, Outcome::Kind::answered);
    EXPECT_EQ(heard[0].status, static_cast<unsigned>(status->code));
  }
}

TEST_F(RestIntegration, StaleResourceVersionConflictsAndSecondCreateAlreadyExists) {
  auto ns = test_namespace();
  auto maps = ResourcePath::core("configmaps").in(ns);
  auto created = run(admin()->async_create(ctx(), maps, config_map("settings", "1")));
  ASSERT_TRUE(created.ok()) << created.error().text();
  bj::value stale = *created;

  bj::value fresh = *created;
  fresh.at("data").at("key") = "2";
  auto updated = run(admin()->async_update(ctx(), maps.named("settings"), fresh));
  ASSERT_TRUE(updated.ok()) << updated.error().text();
  EXPECT_NE(updated->at("metadata").at("resourceVersion"), stale.at("metadata").at("resourceVersion"));

  stale.at("data").at("key") = "3";
  auto conflict = run(admin()->async_update(ctx(), maps.named("settings"), stale));
  ASSERT_FALSE(conflict.ok());
  EXPECT_TRUE(is_conflict(conflict.error())) << conflict.error().text();
  EXPECT_FALSE(is_already_exists(conflict.error()));

  auto again = run(admin()->async_create(ctx(), maps, config_map("settings", "4")));
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(is_already_exists(again.error())) << again.error().text();
}

TEST_F(RestIntegration, DryRunLeavesNothingBehind) {
  auto ns = test_namespace();
  auto maps = ResourcePath::core("configmaps").in(ns);
  auto dry = run(admin()->async_create(ctx(), maps, config_map("dry", "x"), WriteOptions{true, "lumavane"}));
  ASSERT_TRUE(dry.ok()) << dry.error().text();
  EXPECT_EQ(dry->at("metadata").at("name").as_string(), "dry");
  auto absent = run(admin()->async_get(ctx(), maps.named("dry")));
  ASSERT_FALSE(absent.ok());
  EXPECT_TRUE(is_not_found(absent.error()));

  ASSERT_TRUE(run(admin()->async_create(ctx(), maps, config_map("kept", "x"))).ok());
  auto dry_delete = run(admin()->async_delete(ctx(), maps.named("kept"), DeleteOptions{true, std::nullopt, ""}));
  ASSERT_TRUE(dry_delete.ok()) << dry_delete.error().text();
  auto still = run(admin()->async_get(ctx(), maps.named("kept")));
  ASSERT_TRUE(still.ok()) << still.error().text();
  auto managers = still->at("metadata").at("managedFields").as_array();
  ASSERT_FALSE(managers.empty());

  // A dry-run update with a field manager changes nothing either.
  bj::value changed = *still;
  changed.at("data").at("key") = "changed";
  auto dry_update = run(admin()->async_update(ctx(), maps.named("kept"), changed, WriteOptions{true, "lumavane"}));
  ASSERT_TRUE(dry_update.ok()) << dry_update.error().text();
  EXPECT_EQ(run(admin()->async_get(ctx(), maps.named("kept")))->at("data").at("key").as_string(), "x");
}

TEST_F(RestIntegration, SecretsInTheTableFormCarryNoValues) {
  auto ns = test_namespace();
  bj::value secret = {{"apiVersion", "v1"},
                      {"kind", "Secret"},
                      {"metadata", {{"name", "db-password"}}},
                      {"type", "Opaque"},
                      {"stringData", {{"password", "hunter2-very-secret"}}}};
  ASSERT_TRUE(run(admin()->async_create(ctx(), ResourcePath::core("secrets").in(ns), secret)).ok());
  auto table = run(admin()->async_list_table(ctx(), ResourcePath::core("secrets").in(ns)));
  ASSERT_TRUE(table.ok()) << table.error().text();
  EXPECT_EQ(table->at("kind").as_string(), "Table");
  std::vector<std::string> columns;
  for (const auto& c : table->at("columnDefinitions").as_array()) columns.emplace_back(c.at("name").as_string());
  EXPECT_EQ(columns, (std::vector<std::string>{"Name", "Type", "Data", "Age"}));
  const auto& rows = table->at("rows").as_array();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("cells").at(0).as_string(), "db-password");
  EXPECT_EQ(rows[0].at("cells").at(2).as_int64(), 1);
  std::string text = bj::serialize(*table);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("aHVudGVyMi"), std::string::npos);  // base64 of the value
}

TEST_F(RestIntegration, PagesThroughFourHundredFiftyNamespaces) {
  const std::string run_label = "lv-paging-" + unique_suffix();
  constexpr int kCount = 450;
  auto c = admin();
  auto created = run([&]() -> asio::awaitable<int> {
    // Sixteen creates at a time.
    int made = 0;
    for (int start = 0; start < kCount; start += 16) {
      auto ex = co_await asio::this_coro::executor;
      std::vector<std::future<Result<bj::value>>> futures;
      for (int i = start; i < std::min(kCount, start + 16); ++i) {
        bj::value ns = {
            {"apiVersion", "v1"},
            {"kind", "Namespace"},
            {"metadata",
             {{"name", run_label + "-" + std::to_string(i)}, {"labels", {{"lumavane-paging", run_label}}}}}};
        futures.push_back(asio::co_spawn(ex, c->async_create(ctx(), ResourcePath::core("namespaces"), std::move(ns)),
                                         asio::use_future));
      }
      for (auto& f : futures) {
        while (f.wait_for(0s) != std::future_status::ready) {
          asio::steady_timer t(ex, 2ms);
          co_await t.async_wait(asio::use_awaitable);
        }
        if (f.get().ok()) ++made;
      }
    }
    co_return made;
  }());
  ASSERT_EQ(created, kCount);

  std::vector<std::size_t> pages;
  std::vector<std::string> names;
  ListOptions page;
  page.label_selector = "lumavane-paging=" + run_label;
  page.limit = 200;
  for (;;) {
    auto list = run(c->async_list(ctx(), ResourcePath::core("namespaces"), page));
    ASSERT_TRUE(list.ok()) << list.error().text();
    const auto& items = list->at("items").as_array();
    pages.push_back(items.size());
    for (const auto& item : items) names.emplace_back(item.at("metadata").at("name").as_string());
    const auto* token = list->at("metadata").as_object().if_contains("continue");
    if (!token || token->as_string().empty()) break;
    page.continue_token = std::string(token->as_string());
  }
  EXPECT_EQ(pages, (std::vector<std::size_t>{200, 200, 50}));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kCount));

  for (const auto& name : names) {
    auto gone = run(c->async_delete(ctx(), ResourcePath::core("namespaces").named(name)));
    EXPECT_TRUE(gone.ok()) << gone.error().text();
  }
}

TEST_F(RestIntegration, WatchSeesAddedModifiedDeletedAndTheServersEnd) {
  auto ns = test_namespace();
  auto maps = ResourcePath::core("configmaps").in(ns);
  ListOptions from;
  // New namespaces get a config map of their own from the controller manager.
  from.field_selector = "metadata.name=watched";
  auto listed = run(admin()->async_list(ctx(), maps, from));
  ASSERT_TRUE(listed.ok());
  from.resource_version = std::string(listed->at("metadata").at("resourceVersion").as_string());
  from.timeout_seconds = 3;
  auto watch_ctx = CallContext::with_timeout(20s);
  auto events = run([&]() -> asio::awaitable<Result<std::vector<std::string>>> {
    auto watch = co_await admin()->async_watch(watch_ctx, maps, from);
    if (!watch) co_return std::move(watch).error();
    auto made = co_await admin()->async_create(ctx(), maps, config_map("watched", "1"));
    if (!made) co_return std::move(made).error();
    bj::value changed = *made;
    changed.at("data").at("key") = "2";
    auto updated = co_await admin()->async_update(ctx(), maps.named("watched"), changed);
    if (!updated) co_return std::move(updated).error();
    auto deleted = co_await admin()->async_delete(ctx(), maps.named("watched"));
    if (!deleted) co_return std::move(deleted).error();
    std::vector<std::string> seen;
    for (;;) {
      auto e = co_await watch->async_next();
      if (!e) co_return std::move(e).error();
      if (!*e) break;  // the server ended the watch after timeoutSeconds
      if ((*e)->type == "BOOKMARK") continue;
      seen.push_back((*e)->type + " " + std::string((*e)->object.at("data").at("key").as_string()));
    }
    co_return seen;
  }());
  ASSERT_TRUE(events.ok()) << events.error().text();
  EXPECT_EQ(*events, (std::vector<std::string>{"ADDED 1", "MODIFIED 2", "DELETED 2"}));
}

TEST_F(RestIntegration, DiscoveryFindsACustomResource) {
  const std::string group = "r" + unique_suffix() + ".lumavane.test";
  bj::value crd = {
      {"apiVersion", "apiextensions.k8s.io/v1"},
      {"kind", "CustomResourceDefinition"},
      {"metadata", {{"name", "widgets." + group}}},
      {"spec",
       {{"group", group},
        {"scope", "Namespaced"},
        {"names", {{"plural", "widgets"}, {"singular", "widget"}, {"kind", "Widget"}, {"shortNames", {"wg"}}}},
        {"versions",
         bj::array{bj::object{
             {"name", "v1"},
             {"served", true},
             {"storage", true},
             {"schema",
              {{"openAPIV3Schema", {{"type", "object"}, {"x-kubernetes-preserve-unknown-fields", true}}}}}}}}}}};
  auto crds = ResourcePath::of("apiextensions.k8s.io", "v1", "customresourcedefinitions");
  ASSERT_TRUE(run(admin()->async_create(ctx(), crds, crd)).ok());

  Result<ResourceMapping> mapping = Error("not found yet");
  std::vector<std::string> failed;
  for (int attempt = 0; attempt < 100 && !mapping.ok(); ++attempt) {
    auto d = run(async_discover_all(ctx(), *admin()));
    ASSERT_TRUE(d.ok()) << d.error().text();
    failed = d->failed;
    mapping = map_kind(*d, group, "", "Widget");
    if (!mapping.ok()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(mapping.ok()) << mapping.error().text();
  EXPECT_EQ(mapping->resource, "widgets");
  EXPECT_EQ(mapping->version, "v1");
  EXPECT_TRUE(mapping->namespaced);

  auto gv = run(async_discover_group_version(ctx(), *admin(), group + "/v1"));
  ASSERT_TRUE(gv.ok()) << gv.error().text();
  ASSERT_FALSE(gv->resources.empty());
  EXPECT_EQ(gv->resources[0].kind, "Widget");
  EXPECT_EQ(gv->resources[0].short_names, (std::vector<std::string>{"wg"}));

  auto d = run(async_discover_all(ctx(), *admin()));
  ASSERT_TRUE(d.ok());
  auto deploy = map_kind(*d, "apps", "v1", "Deployment");
  ASSERT_TRUE(deploy.ok());
  EXPECT_EQ(deploy->resource, "deployments");
  auto ns = map_kind(*d, "", "v1", "Namespace");
  ASSERT_TRUE(ns.ok());
  EXPECT_FALSE(ns->namespaced);

  EXPECT_TRUE(run(admin()->async_delete(ctx(), crds.named("widgets." + group))).ok());
}

TEST_F(RestIntegration, SelfAccessReviewsAnswerForTheCallersIdentity) {
  auto restricted = client(restricted_config());
  struct Case {
    AccessQuestion q;
    bool allowed;
  } cases[] = {
      {{"list", "", "", "pods", "", "", env().restricted_namespace(), ""}, true},
      {{"get", "", "", "pods", "log", "", env().restricted_namespace(), ""}, true},
      {{"list", "", "", "secrets", "", "", env().restricted_namespace(), ""}, false},
      {{"list", "", "", "namespaces", "", "", "", ""}, false},
      {{"delete", "apps", "", "deployments", "", "web", env().restricted_namespace(), ""}, false},
  };
  for (const auto& c : cases) {
    auto answer = run(async_self_access_review(ctx(), *restricted, c.q));
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(answer->allowed, c.allowed) << c.q.verb << " " << c.q.resource << "/" << c.q.subresource;
  }
  AccessQuestion all{"list", "", "", "namespaces", "", "", "", ""};
  auto admin_answer = run(async_self_access_review(ctx(), *admin(), all));
  ASSERT_TRUE(admin_answer.ok());
  EXPECT_TRUE(admin_answer->allowed);
}

TEST_F(RestIntegration, RawGetsByPath) {
  auto version = run(admin()->async_get_raw(ctx(), "/version"));
  ASSERT_TRUE(version.ok()) << version.error().text();
  EXPECT_EQ(version->status, 200u);
  EXPECT_NE(version->body.find(env().version()), std::string::npos);
  auto metrics = run(admin()->async_get_raw(ctx(), "/apis/metrics.k8s.io/v1beta1/nodes"));
  ASSERT_TRUE(metrics.ok()) << metrics.error().text();
  EXPECT_EQ(metrics->status, 404u);
  EXPECT_TRUE(is_not_found(metrics->check().error()));
}

TEST_F(RestIntegration, ServerNameAndCertificateAuthority) {
  struct Case {
    const char* label;
    std::string server_name;
    std::string ca;
    bool ok;
  } cases[] = {
      {"tls-server-name in the certificate", "kubernetes.default.svc", read_file(env().ca_file()), true},
      {"tls-server-name not in the certificate", "wrong.example", read_file(env().ca_file()), false},
      {"CA of another cluster", "", read_file(env().value("LUMAVANE_ADMIN_CERT_FILE")), false},
  };
  for (const auto& c : cases) {
    auto cfg = admin_config();
    cfg.tls.server_name = c.server_name;
    cfg.tls.ca_pem = c.ca;
    auto made = Client::create(io_.get_executor(), cfg);
    ASSERT_TRUE(made.ok()) << c.label << ": " << made.error().text();
    auto got = run((*made)->async_get_raw(ctx(), "/version"));
    EXPECT_EQ(got.ok(), c.ok) << c.label << (got.ok() ? "" : ": " + got.error().text());
    if (!got.ok()) {
      EXPECT_TRUE(got.error().is(TransportErrc::tls_failed)) << c.label;
    }
  }
}

TEST_F(RestIntegration, CertificateAuthorityAsDataAndAsFileThroughKubeconfig) {
  // The admin kubeconfig embeds the authority; a second one names its file.
  std::string by_file = ::testing::TempDir() + "/lv-ca-file-" + unique_suffix() + ".kubeconfig";
  {
    std::ofstream out(by_file);
    out << "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: " << env().server()
        << "\n    certificate-authority: " << env().ca_file() << "\nusers:\n- name: u\n  user:\n"
        << "    client-certificate: " << env().value("LUMAVANE_ADMIN_CERT_FILE") << "\n"
        << "    client-key: " << env().value("LUMAVANE_ADMIN_KEY_FILE") << "\n"
        << "contexts:\n- name: x\n  context:\n    cluster: c\n    user: u\ncurrent-context: x\n";
  }
  struct Case {
    std::string path;
    bool embedded;
  } cases[] = {{env().kubeconfig_admin(), true}, {by_file, false}};
  for (const auto& c : cases) {
    auto config = kubeconfig::load_file(c.path);
    ASSERT_TRUE(config.ok()) << c.path << ": " << config.error().text();
    ASSERT_EQ(config->clusters.size(), 1u);
    const auto& cluster = config->clusters.begin()->second;
    EXPECT_EQ(cluster.certificate_authority_data.empty(), !c.embedded) << c.path;
    EXPECT_EQ(cluster.certificate_authority.empty(), c.embedded) << c.path;
    auto transport = transport_config_for_context(*config, "");
    ASSERT_TRUE(transport.ok()) << c.path << ": " << transport.error().text();
    auto got = run(client(*transport)->async_list(ctx(), ResourcePath::core("namespaces")));
    EXPECT_TRUE(got.ok()) << c.path << ": " << got.error().text();
  }
  std::remove(by_file.c_str());
}

}  // namespace
}  // namespace lumavane::kube
