#include "application/gitops/service.hpp"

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
// "blank" an error without text; anything else is found with the object set
// for it (or an empty one).
class FakeLive : public LiveReader {
 public:
  asio::awaitable<Result<std::string>> async_CurrentContext(CallContext) override {
    if (current_failure) co_return *current_failure;
    co_return current;
  }
  asio::awaitable<std::vector<LiveRead>> async_Read(CallContext, std::string context,
                                                    std::vector<domain::Ref> refs) override {
    contexts.push_back(context);
    std::vector<LiveRead> out;
    for (const auto& ref : refs) {
      read.push_back(ref.Kind + "/" + ref.Name);
      domain::LiveResource live;
      live.Resource = "things";
      live.Namespace = ref.Namespace.empty() ? "default" : ref.Namespace;
      if (ref.Name == "gone") {
        out.push_back({live, std::nullopt});
      } else if (ref.Name == "broken") {
        out.push_back({live, Error("  failed to read Thing \"broken\": refused ")});
      } else if (ref.Name == "blank") {
        out.push_back({std::nullopt, Error(" ")});
      } else {
        live.Found = true;
        if (auto it = objects.find(ref.Name); it != objects.end()) live.Object = bj::parse(it->second).as_object();
        out.push_back({live, std::nullopt});
      }
    }
    co_return out;
  }
  std::string current = "dev";
  std::optional<Error> current_failure;
  std::map<std::string, std::string> objects;
  std::vector<std::string> contexts;
  std::vector<std::string> read;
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
      // The same object again, from a later file: dropped.
      manifest("apps/v1", " Deployment", "web ", "", "/m/d.yaml", R"({"spec":{"replicas":9.0}})"),
  };
  l.issues = {{"/m/c.yaml", "invalid YAML: line 3"}, {"/m/a.yaml", "skipped: not a regular file"}};
  auto r = f.scan("dev", "/m");
  ASSERT_TRUE(r.ok()) << r.error().text();
  // Neither secret is read; the duplicate is not read either.
  EXPECT_EQ(f.live->read, (std::vector<std::string>{"Deployment/web", "Deployment/api", "ConfigMap/gone",
                                                    "ConfigMap/broken", "ConfigMap/blank"}));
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
