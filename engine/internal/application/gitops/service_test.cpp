#include "application/gitops/service.hpp"

#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>

#include "domain/shared/errors.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::application::gitops {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;

domain::Manifest manifest(std::string apiVersion, std::string kind, std::string name, std::string ns, std::string file,
                          std::string_view desired = "{}") {
  return {apiVersion, kind, name, ns, file, bj::parse(desired).as_object(), "yaml of " + name};
}

class FakeSource : public ManifestSource {
 public:
  Result<LoadedManifests> Load(CallContext, const std::string& root) override {
    roots.push_back(root);
    if (failure) return *failure;
    return loaded;
  }
  LoadedManifests loaded;
  std::optional<Error> failure;
  std::vector<std::string> roots;
};

// Answers by name: "gone" not found, "broken" an error with the plural,
// "blank" an error without text, "cluster-..." a cluster-scoped object;
// anything else is found with the object set for it (or an empty one),
// named in its metadata as it was read, and the managed fields set for it.
// The kubeconfig holds every context but "nope".
class FakeLive : public LiveReader {
 public:
  using Answer = std::function<DryRunOutcome(const DryRunRequest&)>;

  asio::awaitable<Result<std::string>> async_CurrentContext(CallContext) override {
    if (current_failure) co_return *current_failure;
    co_return current;
  }
  Status CheckContext(const std::string& context) override {
    checked.push_back(context);
    if (context == "nope") return shared::NewError(shared::kind::not_found, "context 'nope' does not exist");
    return {};
  }
  asio::awaitable<std::vector<LiveRead>> async_Read(CallContext, std::string context,
                                                    std::vector<domain::Ref> refs) override {
    contexts.push_back(context);
    std::vector<LiveRead> out;
    for (const auto& ref : refs) {
      read.push_back(ref.Kind + "/" + ref.Name);
      domain::LiveResource live;
      live.Resource = "things";
      live.Namespace = ref.Name.starts_with("cluster-") ? "" : ref.Namespace.empty() ? "default" : ref.Namespace;
      if (ref.Name == "gone") {
        out.push_back({live, std::nullopt});
      } else if (ref.Name == "broken") {
        out.push_back({live, Error("  failed to read Thing \"broken\": refused ")});
      } else if (ref.Name == "blank") {
        out.push_back({std::nullopt, Error(" ")});
      } else {
        live.Found = true;
        if (auto it = objects.find(ref.Name); it != objects.end()) live.Object = bj::parse(it->second).as_object();
        auto& meta = live.Object["metadata"];
        if (!meta.is_object()) meta = bj::object();
        meta.as_object()["name"] = ref.Name;
        if (!live.Namespace.empty()) meta.as_object()["namespace"] = live.Namespace;
        if (auto it = managed.find(ref.Name); it != managed.end())
          live.ManagedFields = bj::parse(it->second).as_array();
        out.push_back({live, std::nullopt});
      }
    }
    co_return out;
  }
  // By default the dry run applies the manifest as a JSON merge patch.
  asio::awaitable<std::vector<DryRunOutcome>> async_DryRun(CallContext, std::string,
                                                           std::vector<DryRunRequest> requests) override {
    std::vector<DryRunOutcome> out;
    for (const auto& r : requests) {
      dry_runs.push_back(r.ref.Name + (r.fieldManager.empty() ? "" : " as " + r.fieldManager));
      if (auto it = answers.find(r.ref.Name); it != answers.end()) {
        out.push_back(it->second(r));
        continue;
      }
      DryRunOutcome o;
      o.sent = true;
      o.result = merged(r.live.Object, r.applied);
      out.push_back(std::move(o));
    }
    co_return out;
  }
  static bj::object merged(bj::object into, const bj::object& patch) {
    for (const auto& kv : patch) {
      auto* cur = into.if_contains(kv.key());
      if (cur && cur->is_object() && kv.value().is_object()) {
        *cur = merged(cur->as_object(), kv.value().as_object());
      } else {
        into[kv.key()] = kv.value();
      }
    }
    return into;
  }
  std::string current = "dev";
  std::optional<Error> current_failure;
  std::map<std::string, std::string> objects;
  std::map<std::string, std::string> managed;
  std::map<std::string, Answer> answers;
  std::vector<std::string> checked;
  std::vector<std::string> contexts;
  std::vector<std::string> read;
  std::vector<std::string> dry_runs;
};

template <class T>
T run(asio::awaitable<T> op) {
  return test_cluster::run_to_end(std::move(op));
}

const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

struct Fixture {
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  std::shared_ptr<FakeLive> live = std::make_shared<FakeLive>();
  std::shared_ptr<Service> service = New(source, live, [] { return kNow; });
  Result<domain::Report> scan(std::string context, std::string path) {
    return run(service->async_Scan(CallContext::background(), std::move(context), std::move(path)));
  }
};

TEST(GitOpsScanRules, NormalizePath) {
  struct Case {
    const char* in;
    const char* out;  // or the error
    bool ok;
  };
  const Case cases[] = {
      {"", "path is required", false},
      {" \t", "path is required", false},
      {"repo/manifests", "path must be an absolute directory path", false},
      {"./x", "path must be an absolute directory path", false},
      {" /repo/manifests/ ", "/repo/manifests", true},
      {"//repo//./a/../b/", "/repo/b", true},
      {"/..", "/", true},
      {"/", "/", true},
      {"/a/b/../../..", "/", true},
      {"/a/.hidden/..x", "/a/.hidden/..x", true},
  };
  for (const auto& c : cases) {
    auto r = scan_rules::normalizePath(c.in);
    ASSERT_EQ(r.ok(), c.ok) << c.in;
    if (r) {
      EXPECT_EQ(*r, c.out) << c.in;
    } else {
      EXPECT_EQ(r.error().text(), c.out) << c.in;
      EXPECT_EQ(*shared::KindOf(r.error()), shared::kind::invalid) << c.in;
    }
  }
}

TEST(GitOpsScan, ContextIsTheGivenOneOrTheCurrentOne) {
  Fixture f;
  auto given = f.scan("  prod ", "/m");
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(given->ContextName, "prod");

  f.live->current = " dev ";
  auto current = f.scan("", "/m");
  ASSERT_TRUE(current.ok());
  EXPECT_EQ(current->ContextName, "dev");

  f.live->current = " ";
  auto none = f.scan(" ", "/m");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "contextName is required when no current context is selected");
  EXPECT_EQ(*shared::KindOf(none.error()), shared::kind::invalid);

  f.live->current_failure = Error("kubernetes manager is not configured");
  auto failed = f.scan("", "/m");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "kubernetes manager is not configured");
  // A bad path is refused before anything is asked or read.
  EXPECT_EQ(f.scan("", "m").error().text(), "path must be an absolute directory path");
  EXPECT_EQ(f.source->roots, (std::vector<std::string>{"/m", "/m"}));
  // The given name is checked as trimmed; the current one is not checked.
  EXPECT_EQ(f.live->checked, (std::vector<std::string>{"prod"}));
}

TEST(GitOpsScan, AnUnknownContextFailsTheScanBeforeAnythingIsRead) {
  Fixture f;
  f.source->loaded.manifests.push_back(manifest("v1", "ConfigMap", "web", "default", "/m/web.yaml"));
  auto r = f.scan(" nope ", "/m");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "context 'nope' does not exist");
  EXPECT_EQ(*shared::KindOf(r.error()), shared::kind::not_found);
  EXPECT_TRUE(f.source->roots.empty());
  EXPECT_TRUE(f.live->contexts.empty());
}

TEST(GitOpsScan, LoadFailureIsReturnedAsItIs) {
  Fixture f;
  f.source->failure = shared::NewError(shared::kind::invalid, "manifest path \"/m\" is not a directory");
  auto r = f.scan("dev", "/m/");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "manifest path \"/m\" is not a directory");
  EXPECT_TRUE(f.live->read.empty());
}

TEST(GitOpsScan, RowsForEveryManifestAndIssue) {
  Fixture f;
  f.live->objects["web"] = R"({"spec":{"replicas":3}})";
  f.live->objects["api"] = R"({"spec":{"replicas":1}})";
  auto& l = f.source->loaded;
  l.manifests = {
      manifest("apps/v1", "Deployment", "web", "", "/m/b.yaml", R"({"spec":{"replicas":3.0}})"),
      manifest("apps/v1", "Deployment", "api", "shop", "/m/b.yaml", R"({"spec":{"replicas":2.0}})"),
      manifest("v1", "Secret", "token", "shop", "/m/a.yaml", R"({"data":{"p":"c2VjcmV0"}})"),
      manifest("v1", "sECRET", "other", "", "/m/a.yaml"),
      manifest("v1", "ConfigMap", "gone", "shop", "/m/a.yaml"),
      manifest("v1", "ConfigMap", "broken", "", "/m/c.yaml"),
      manifest("v1", "ConfigMap", "blank", "", "/m/c.yaml"),
  };
  l.issues = {{"/m/c.yaml", "invalid YAML: line 3"}, {"/m/a.yaml", "skipped: not a regular file"}};
  auto r = f.scan("dev", "/m");
  ASSERT_TRUE(r.ok()) << r.error().text();
  // Neither secret is read; only the changed object is tried.
  EXPECT_EQ(f.live->read, (std::vector<std::string>{"Deployment/web", "Deployment/api", "ConfigMap/gone",
                                                    "ConfigMap/broken", "ConfigMap/blank"}));
  EXPECT_EQ(f.live->dry_runs, std::vector<std::string>{"api"});
  EXPECT_EQ(f.live->contexts, std::vector<std::string>{"dev"});

  struct Row {
    std::string file, kind, name, ns, resource, status, message, live;
    bool desired;
  };
  const Row want[] = {
      {"/m/a.yaml", "", "", "", "", "error", "skipped: not a regular file", "", false},
      {"/m/a.yaml", "ConfigMap", "gone", "shop", "things", "missing", "resource was not found in the cluster", "",
       true},
      {"/m/a.yaml", "Secret", "token", "shop", "", "error",
       "Secret manifests are excluded from GitOps drift until value redaction is implemented.", "", false},
      {"/m/a.yaml", "sECRET", "other", "", "", "error",
       "Secret manifests are excluded from GitOps drift until value redaction is implemented.", "", false},
      // A manifest without namespace is reported in the one it was read in.
      {"/m/b.yaml", "Deployment", "web", "default", "things", "clean", "", "yaml of web", true},
      {"/m/b.yaml", "Deployment", "api", "shop", "things", "changed",
       "field \"spec.replicas\" differs from the live resource", "spec:\n  replicas: 1\n", true},
      {"/m/c.yaml", "", "", "", "", "error", "invalid YAML: line 3", "", false},
      {"/m/c.yaml", "ConfigMap", "blank", "", "", "error", "failed to read the live resource", "", true},
      {"/m/c.yaml", "ConfigMap", "broken", "default", "things", "error", "failed to read Thing \"broken\": refused", "",
       true},
  };
  ASSERT_EQ(r->Resources.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& got = r->Resources[i];
    const auto& w = want[i];
    EXPECT_EQ(got.SourceFile, w.file) << i;
    EXPECT_EQ(got.Kind, w.kind) << i;
    EXPECT_EQ(got.Name, w.name) << i;
    EXPECT_EQ(got.Namespace, w.ns) << i;
    EXPECT_EQ(got.Resource, w.resource) << i;
    EXPECT_EQ(got.Status, w.status) << i;
    EXPECT_EQ(got.Message, w.message) << i;
    EXPECT_EQ(got.LiveYAML, w.live) << i;
    EXPECT_EQ(got.DesiredYAML.empty(), !w.desired) << i;
  }
  EXPECT_EQ(r->Total, 9);
  EXPECT_EQ(r->Clean, 1);
  EXPECT_EQ(r->Changed, 1);
  EXPECT_EQ(r->Missing, 1);
  EXPECT_EQ(r->Errors, 6);
  EXPECT_EQ(r->Path, "/m");
  EXPECT_EQ(r->ScannedAt, kNow);
}

// What the comparison leaves open is settled by the dry run: the server
// may confirm a difference, find none, refuse, or answer for a newer
// version of the object.
TEST(GitOpsScan, TheServerSettlesWhatTheComparisonLeavesOpen) {
  Fixture f;
  auto& l = f.source->loaded;
  auto result = [](const char* json) {
    return [json](const DryRunRequest& r) {
      DryRunOutcome o;
      o.sent = true;
      o.result = FakeLive::merged(r.live.Object, bj::parse(json).as_object());
      return o;
    };
  };
  const char* kubectl_applied =
      R"([{"manager":"kubectl","operation":"Apply","fieldsV1":{"f:data":{"f:a":{},"f:b":{}}}}])";
  struct Case {
    const char* name;
    const char* desired;
    const char* live;
    const char* managed;      // managed fields; null: none
    FakeLive::Answer answer;  // null: the manifest merged into the live object
    const char* status;
    const char* message;
    const char* live_yaml;  // null: the manifest's own YAML
  };
  const Case cases[] = {
      // Admission added a volume; applying the manifest leaves it. A clean
      // row shows the live object, never the manifest.
      {"admitted", R"({"spec":{"volumes":[{"name":"x"}]}})", R"({"spec":{"volumes":[{"name":"x"},{"name":"t"}]}})",
       nullptr, result("{}"), "clean", "", "spec:\n  volumes:\n    - name: x\n    - name: t\n"},
      {"drifted", R"({"spec":{"replicas":2.0}})", R"({"spec":{"replicas":1}})", nullptr, nullptr, "changed",
       "field \"spec.replicas\" differs from the live resource", "spec:\n  replicas: 1\n"},
      {"refused", R"({"spec":{"replicas":2.0}})", R"({"spec":{"replicas":1}})", nullptr,
       [](const DryRunRequest&) {
         DryRunOutcome o;
         o.sent = true;
         o.error = Error("patch is forbidden");
         return o;
       },
       "changed",
       "field \"spec.replicas\" differs from the live resource (the server's dry run of applying the manifest "
       "failed: patch is forbidden)",
       "spec:\n  replicas: 1\n"},
      {"unsent", R"({"spec":{"replicas":"2"}})", R"({"spec":{"replicas":2}})", nullptr,
       [](const DryRunRequest&) { return DryRunOutcome{}; }, "clean", "", "spec:\n  replicas: 2\n"},
      // The object changed between the read and the dry run.
      {"moved", R"({"spec":{"replicas":2.0}})", R"({"spec":{"replicas":1}})", nullptr,
       [](const DryRunRequest& r) {
         DryRunOutcome o;
         o.sent = true;
         o.live = FakeLive::merged(r.live.Object, bj::parse(R"({"spec":{"replicas":2}})").as_object());
         o.result = o.live;
         return o;
       },
       "clean", "", "spec:\n  replicas: 2\n"},
      {"applied-in-sync", R"({"data":{"a":"1","b":"2"}})", R"({"data":{"a":"1","b":"2"}})", kubectl_applied, nullptr,
       "clean", "", nullptr},
      // The server drops a field it does not serve, after counting it a
      // change of the spec: kubectl diff shows only the new generation.
      {"dropped", R"({"spec":{"size":"s","selectableFields":[{"jsonPath":".spec.size"}]}})",
       R"({"metadata":{"generation":1},"spec":{"size":"s"}})", nullptr, result(R"({"metadata":{"generation":2}})"),
       "changed", "field \"spec.selectableFields\" differs from the live resource", "spec:\n  size: s\n"},
      // A pruned field: the dry run leaves the object as it is.
      {"pruned", R"({"spec":{"size":"s","extra":"x"}})", R"({"metadata":{"generation":1},"spec":{"size":"s"}})",
       nullptr, result("{}"), "clean", "", "spec:\n  size: s\n"},
      {"applied-without-b", R"({"data":{"a":"1"}})", R"({"data":{"a":"1","b":"2"}})", kubectl_applied,
       [](const DryRunRequest& r) {
         DryRunOutcome o;
         o.sent = true;
         o.result = r.live.Object;
         o.result->at("data").as_object().erase("b");
         return o;
       },
       "changed", "field \"data.b\" differs from the live resource", "data:\n  a: \"1\"\n"},
  };
  for (const auto& c : cases) {
    l.manifests.push_back(manifest("v1", "Thing", c.name, "", "/m/" + std::string(c.name) + ".yaml", c.desired));
    f.live->objects[c.name] = c.live;
    if (c.managed) f.live->managed[c.name] = c.managed;
    if (c.answer) f.live->answers[c.name] = c.answer;
  }
  auto r = f.scan("dev", "/m");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(f.live->dry_runs, (std::vector<std::string>{"admitted", "drifted", "refused", "unsent", "moved", "dropped",
                                                        "pruned", "applied-without-b as kubectl"}));
  ASSERT_EQ(r->Resources.size(), std::size(cases));
  for (const auto& c : cases) {
    auto it = std::find_if(r->Resources.begin(), r->Resources.end(), [&](const auto& d) { return d.Name == c.name; });
    ASSERT_NE(it, r->Resources.end()) << c.name;
    EXPECT_EQ(it->Status, c.status) << c.name;
    EXPECT_EQ(it->Message, c.message) << c.name;
    EXPECT_EQ(it->LiveYAML, c.live_yaml ? std::string(c.live_yaml) : it->DesiredYAML) << c.name;
  }
}

TEST(GitOpsScan, EveryCopyOfAnObjectIsARowOfItsOwn) {
  Fixture f;
  f.live->objects["web"] = R"({"spec":{"replicas":3}})";
  f.source->loaded.manifests = {
      manifest("apps/v1", "Deployment", "web", "", "/m/a.yaml", R"({"spec":{"replicas":3.0}})"),
      // The same object named with its namespace, and an older version of
      // its group: each compared on its own.
      manifest("apps/v1", "Deployment", "web", "default", "/m/b.yaml", R"({"spec":{"replicas":9.0}})"),
      manifest("apps/v1beta1", "Deployment", "web", "", "/m/c.yaml", R"({"spec":{"replicas":3.0}})"),
      manifest("v1", "ConfigMap", "web", "", "/m/c.yaml"),
      manifest("v1", "Secret", "token", "", "/m/a.yaml"),
      manifest("v1", "Secret", "token", "", "/m/a.yaml"),
  };
  auto r = f.scan("dev", "/m");
  ASSERT_TRUE(r.ok()) << r.error().text();
  struct Row {
    std::string file, kind, status;
    std::vector<std::string> also;
  };
  const Row want[] = {
      {"/m/a.yaml", "Deployment", "clean", {"/m/b.yaml", "/m/c.yaml"}},
      {"/m/a.yaml", "Secret", "error", {"/m/a.yaml"}},
      {"/m/a.yaml", "Secret", "error", {"/m/a.yaml"}},
      {"/m/b.yaml", "Deployment", "changed", {"/m/a.yaml", "/m/c.yaml"}},
      {"/m/c.yaml", "Deployment", "clean", {"/m/a.yaml", "/m/b.yaml"}},
      {"/m/c.yaml", "ConfigMap", "clean", {}},
  };
  ASSERT_EQ(r->Resources.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(r->Resources[i].SourceFile, want[i].file) << i;
    EXPECT_EQ(r->Resources[i].Kind, want[i].kind) << i;
    EXPECT_EQ(r->Resources[i].Status, want[i].status) << i;
    EXPECT_EQ(r->Resources[i].AlsoIn, want[i].also) << i;
  }
  EXPECT_EQ(r->Total, 6);
  EXPECT_EQ(r->Changed, 1);
}

TEST(GitOpsScan, AClusterScopedObjectsNamespaceIsIgnored) {
  Fixture f;
  f.live->objects["cluster-reader"] = R"({"rules":[]})";
  f.source->loaded.manifests = {manifest("rbac.authorization.k8s.io/v1", "ClusterRole", "cluster-reader", "team",
                                         "/m/a.yaml",
                                         R"({"metadata":{"name":"cluster-reader","namespace":"team"},"rules":[]})")};
  auto r = f.scan("dev", "/m");
  ASSERT_TRUE(r.ok()) << r.error().text();
  ASSERT_EQ(r->Resources.size(), 1u);
  const auto& row = r->Resources[0];
  EXPECT_EQ(row.Status, "clean") << row.Message;
  EXPECT_EQ(row.Namespace, "");
  EXPECT_EQ(row.DesiredYAML, "metadata:\n  name: cluster-reader\nrules: []\n");
  EXPECT_EQ(row.LiveYAML, row.DesiredYAML);
  EXPECT_TRUE(f.live->dry_runs.empty());
}

TEST(GitOpsScan, AnEmptyFolderGivesAnEmptyReport) {
  Fixture f;
  auto r = f.scan("dev", "/m");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Total, 0);
  EXPECT_TRUE(r->Resources.empty());
}

TEST(GitOpsScanRules, SortIsStableOverSixKeys) {
  auto row = [](std::string file, std::string kind, std::string name, std::string status, std::string message) {
    domain::Drift d;
    d.SourceFile = std::move(file);
    d.APIVersion = "v1";
    d.Kind = std::move(kind);
    d.Name = std::move(name);
    d.Status = std::move(status);
    d.Message = std::move(message);
    return d;
  };
  std::vector<domain::Drift> rows = {
      row("/b", "A", "x", "clean", "1"), row("/a", "B", "x", "missing", "2"), row("/a", "B", "x", "error", "3"),
      row("/a", "A", "y", "clean", "4"), row("/a", "B", "x", "error", "5"),
  };
  scan_rules::sortDrifts(rows);
  std::string order;
  for (const auto& r : rows) order += r.Message;
  EXPECT_EQ(order, "43521");
}

TEST(GitOpsService, ValidateNeedsBothPorts) {
  auto source = std::make_shared<FakeSource>();
  auto live = std::make_shared<FakeLive>();
  EXPECT_TRUE(Validate(New(source, live)).ok());
  for (const auto& broken : {std::shared_ptr<Service>(), New(nullptr, live), New(source, nullptr)}) {
    auto st = Validate(broken);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "gitops service dependencies are not configured");
  }
}

}  // namespace
}  // namespace lumavane::application::gitops
