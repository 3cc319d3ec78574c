// Real public manifests applied with kubectl (the kube-prometheus ones with
// server-side apply), scanned, and every row held against what `kubectl
// diff` says of the same file: no row kubectl does not see as such, no
// object it sees left out. Then a table of changes made in the cluster, all
// at once, each found at its field while every row still agrees with
// kubectl; and the same folder scanned as the view-only identity, which may
// read but not dry-run.
//
// The objects land where their files say (in default when they name no
// namespace, also in kube-system and a monitoring namespace), and some are
// cluster-scoped: hence the test runs alone.

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gitops_scan_support.hpp"

namespace lumavane::workloads_it {
namespace {

namespace fs = std::filesystem;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

const fs::path kCorpus = LUMAVANE_PUBLIC_MANIFESTS;
const fs::path kShirtDefinition =
    kCorpus /
    "client-side/kubernetes-website/content/en/examples/customresourcedefinition/shirt-resource-definition.yaml";
const fs::path kSetup = kCorpus / "server-side/kube-prometheus/manifests/setup";

// kubectl hands the external diff program a folder of the live objects and
// one of the merged ones, a file each named group.version.Kind.namespace.name;
// this one says of every object whether the two are the same. An object
// not in the cluster has an empty live file.
constexpr const char* kVerdictScript =
    "#!/bin/sh\n"
    "for m in \"$2\"/*; do\n"
    "  n=$(basename \"$m\")\n"
    "  if [ ! -s \"$1/$n\" ]; then echo \"missing $n\"\n"
    "  elif cmp -s \"$1/$n\" \"$m\"; then echo \"same $n\"\n"
    "  else echo \"changed $n\"; fi\n"
    "done\n";

// kubectl's file name of an object.
std::string diff_name(const std::string& api_version, const std::string& kind, const std::string& ns,
                      const std::string& name) {
  const auto slash = api_version.find('/');
  const auto group_version =
      slash == std::string::npos ? api_version : api_version.substr(0, slash) + "." + api_version.substr(slash + 1);
  return group_version + "." + kind + "." + ns + "." + name;
}

std::vector<fs::path> manifest_files() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus)) {
    const auto ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".yaml" || ext == ".yml" || ext == ".json")) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool server_side(const fs::path& file) { return fs::relative(file, kCorpus).string().starts_with("server-side/"); }

// What kubectl diff says, keyed as rows_by_object keys our rows: "file
// object" to clean, changed or missing. A file kubectl cannot diff (one of
// its objects' dry runs refused) gives no verdict on any of its objects, so
// its objects are keyed "file *" to "refused" instead.
std::map<std::string, std::string> kubectl_diff(const std::string& kubeconfig, const fs::path& script) {
  const auto files = manifest_files();
  std::map<std::string, std::string> out;
  std::mutex m;
  std::vector<std::thread> workers;
  constexpr std::size_t kWorkers = 4;
  for (std::size_t w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = w; i < files.size(); i += kWorkers) {
        const auto rel = fs::relative(files[i], kCorpus).string();
        auto r = test_cluster::patiently(
            "KUBECTL_EXTERNAL_DIFF=" + shell_quote(script.string()) + " kubectl --kubeconfig " +
            shell_quote(kubeconfig) + " diff --request-timeout=60s " + (server_side(files[i]) ? "--server-side " : "") +
            "-f " + shell_quote(files[i].string()) + " 2>&1");
        const int status = WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
        std::lock_guard lock(m);
        if (status != 0 && status != 1) {
          out[rel + " *"] = "refused";
          continue;
        }
        std::size_t at = 0;
        while (at < r.out.size()) {
          auto end = r.out.find('\n', at);
          if (end == std::string::npos) end = r.out.size();
          const auto line = r.out.substr(at, end - at);
          at = end + 1;
          for (const char* verdict : {"same", "changed", "missing"}) {
            const std::string head = std::string(verdict) + " ";
            if (line.starts_with(head))
              out[rel + " " + line.substr(head.size())] = verdict == std::string("same") ? "clean" : verdict;
          }
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  return out;
}

// Our rows keyed as kubectl_diff keys its verdicts.
std::map<std::string, const bj::object*> rows_by_object(const bj::value& report) {
  std::map<std::string, const bj::object*> out;
  for (const auto& r : report.at("resources").as_array()) {
    const auto& row = r.as_object();
    const auto rel = fs::relative(text(row.at("sourceFile")), kCorpus).string();
    const auto ns = row.contains("namespace") ? text(row.at("namespace")) : std::string();
    const auto key = rel + " " + diff_name(text(row.at("apiVersion")), text(row.at("kind")), ns, text(row.at("name")));
    EXPECT_TRUE(out.emplace(key, &row).second) << "two rows for " << key;
  }
  return out;
}

// The row of "file Kind/name", the file below the corpus.
const bj::object* row_of(const bj::value& report, const std::string& target) {
  for (const auto& r : report.at("resources").as_array()) {
    const auto& row = r.as_object();
    const auto rel = fs::relative(text(row.at("sourceFile")), kCorpus).string();
    if (rel + " " + text(row.at("kind")) + "/" + text(row.at("name")) == target) return &row;
  }
  return nullptr;
}

// Every row as kubectl diff sees its object; an object in a file kubectl
// could not diff must not come out clean.
void expect_agreement(const bj::value& report, const std::map<std::string, std::string>& verdicts,
                      const std::string& when) {
  std::map<std::string, std::string> ours, theirs;
  const auto rows = rows_by_object(report);
  for (const auto& [key, row] : rows) {
    const auto file = key.substr(0, key.find(' '));
    const auto status = text(row->at("status"));
    if (verdicts.contains(file + " *")) {
      EXPECT_EQ(status, "changed") << when << ": " << key << " in a file kubectl could not diff: " << *row;
      continue;
    }
    ours[key] = status;
  }
  for (const auto& [key, verdict] : verdicts) {
    if (!key.ends_with(" *")) theirs[key] = verdict;
  }
  for (const auto& [key, status] : ours) {
    const auto it = theirs.find(key);
    EXPECT_EQ(status, it == theirs.end() ? "(no object for kubectl)" : it->second)
        << when << ": " << key << "; the row: " << *rows.at(key);
  }
  for (const auto& [key, verdict] : theirs) {
    EXPECT_TRUE(ours.contains(key)) << when << ": no row for " << key << ", which kubectl finds " << verdict;
  }
}

// Dry runs the API server has served so far, by its own count.
long dry_runs(const Kubectl& kubectl) {
  auto r = kubectl("get --raw /metrics --request-timeout=30s");
  long total = 0;
  std::size_t at = 0;
  while ((at = r.out.find("\napiserver_request_total{", at)) != std::string::npos) {
    const auto end = r.out.find('\n', at + 1);
    const auto line = r.out.substr(at + 1, end - at - 1);
    at = end;
    if (line.find("dry_run=\"All\"") == std::string::npos) continue;
    total += std::stol(line.substr(line.rfind(' ') + 1));
  }
  return total;
}

class GitOpsCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    admin_ = env().kubeconfig_admin();
    kubectl_ = std::make_unique<Kubectl>(admin_);
    script_ = scratch_.root() / "verdicts.sh";
    scratch_.put("verdicts.sh", kVerdictScript);
    fs::permissions(script_, fs::perms::owner_all);
  }
  void TearDown() override {
    // Waited for, so that what runs next finds the cluster as it was.
    if (kubectl_) (*kubectl_)("delete --ignore-not-found --timeout=120s -R -f " + shell_quote(kCorpus.string()));
  }

  void apply() {
    const auto& k = *kubectl_;
    const auto quoted = [](const fs::path& p) { return shell_quote(p.string()); };
    // Each definition served before its objects are applied.
    const std::vector<std::string> steps = {
        "apply -f " + quoted(kShirtDefinition),
        "wait --for condition=established --timeout=60s crd/shirts.stable.example.com",
        "apply -R -f " + quoted(kCorpus / "client-side"),
        "apply --server-side -f " + quoted(kSetup),
        "wait --for condition=established --timeout=60s crd/prometheusrules.monitoring.coreos.com" +
            std::string(" crd/servicemonitors.monitoring.coreos.com"),
        "apply --server-side -R -f " + quoted(kCorpus / "server-side"),
    };
    for (const auto& step : steps) {
      auto r = k(step);
      ASSERT_EQ(r.status, 0) << step << ": " << r.out;
    }
  }

  std::unique_ptr<Kubectl> kubectl_;
  Folder scratch_;
  std::string admin_;
  fs::path script_;
};

TEST_F(GitOpsCorpus, EveryRowAgreesWithKubectlDiffBeforeAndAfterChanges) {
  ASSERT_NO_FATAL_FAILURE(apply());
  const auto params = bj::serialize(bj::object{{"path", kCorpus.string()}});
  const auto& k = *kubectl_;

  bj::value changed_report;
  {
    EngineSession engine(admin_);
    const auto before = dry_runs(*kubectl_);
    auto report = engine.result("gitops.scan", params);
    const auto asked = dry_runs(*kubectl_) - before;
    ASSERT_TRUE(report.is_object());
    expect_agreement(report, kubectl_diff(admin_, script_), "as applied");

    // An object written in more than one file is a row per file, each naming the others.
    std::map<std::string, std::set<std::string>> files_of;
    for (const auto& r : report.at("resources").as_array()) {
      files_of[diff_name(text(r.at("apiVersion")), text(r.at("kind")),
                         r.as_object().contains("namespace") ? text(r.at("namespace")) : "", text(r.at("name")))]
          .insert(text(r.at("sourceFile")));
    }
    int duplicated = 0, unsettled = 0;
    for (const auto& r : report.at("resources").as_array()) {
      const auto& row = r.as_object();
      auto others =
          files_of[diff_name(text(row.at("apiVersion")), text(row.at("kind")),
                             row.contains("namespace") ? text(row.at("namespace")) : "", text(row.at("name")))];
      others.erase(text(row.at("sourceFile")));
      std::set<std::string> named;
      if (const auto* also = row.if_contains("alsoIn")) {
        for (const auto& f : also->as_array()) named.insert(text(f));
      }
      EXPECT_EQ(named, others) << row;
      if (!others.empty()) ++duplicated;
      if (text(row.at("status")) != "clean") ++unsettled;
    }
    EXPECT_GT(duplicated, 0);
    // The server is asked only of what the local comparison leaves open
    // (the copies that differ from the one applied last, and what the server
    // added to or rewrote in its own forms): few of the objects.
    const auto rows = report.at("resources").as_array().size();
    std::cout << "dry runs made by the scan of " << rows << " rows: " << asked << "\n";
    EXPECT_GE(asked, unsettled);
    EXPECT_LT(asked * 4, static_cast<long>(rows));
    EXPECT_EQ(report.at("total"), report.at("resources").as_array().size());
    EXPECT_EQ(report.at("missing"), 0);
    EXPECT_EQ(report.at("errors"), 0);

    // Changes made at once; each row that shows one names its field.
    struct Change {
      std::string command;
      std::vector<std::string> rows;  // "file Kind/name", the file below the corpus
      std::string found;              // the row's message
    };
    const std::string guestbook = "client-side/kubernetes-examples/web/guestbook/";
    const std::string website = "client-side/kubernetes-website/content/en/examples/";
    const std::string prometheus = "server-side/kube-prometheus/manifests/";
    const auto at_field = [](const std::string& field) {
      return "field \"" + field + "\" differs from the live resource";
    };
    const Change changes[] = {
        {"set image deployment/frontend php-redis=gcr.io/google-samples/gb-frontend:v6",
         {guestbook + "frontend-deployment.yaml Deployment/frontend",
          guestbook + "all-in-one/frontend.yaml Deployment/frontend",
          guestbook + "all-in-one/guestbook-all-in-one.yaml Deployment/frontend"},
         at_field("spec.template.spec.containers[0].image")},
        {"scale deployment nginx-deployment --replicas=5",
         {website + "controllers/nginx-deployment.yaml Deployment/nginx-deployment"},
         at_field("spec.replicas")},
        // A field the manifest names removed: the patch puts it back.
        {"patch deployment php-apache --type json -p "
         "'[{\"op\":\"remove\",\"path\":\"/spec/template/spec/containers/0/resources/limits\"}]'",
         {website + "application/php-apache.yaml Deployment/php-apache"},
         at_field("spec.template.spec.containers[0].resources.limits")},
        {"patch configmap example-redis-config --type merge -p '{\"data\":{\"redis-config\":\"maxmemory 4mb\"}}'",
         {website + "pods/config/example-redis-config.yaml ConfigMap/example-redis-config"},
         at_field("data.redis-config")},
        {"patch shirt example1 --type merge -p '{\"spec\":{\"color\":\"red\"}}'",
         {website + "customresourcedefinition/shirt-resources.yaml Shirt/example1"},
         at_field("spec.color")},
        {"patch clusterrole secret-reader --type json -p "
         "'[{\"op\":\"add\",\"path\":\"/rules/0/verbs/-\",\"value\":\"delete\"}]'",
         {website + "access/simple-clusterrole.yaml ClusterRole/secret-reader"},
         at_field("rules[0].verbs")},
        {"delete configmap env-config -n default",
         {website + "configmap/configmaps.yaml ConfigMap/env-config"},
         "resource was not found in the cluster"},
        // Applied server-side: the label its applier owns, taken away, comes back.
        {"label serviceaccount prometheus-k8s -n monitoring app.kubernetes.io/version-",
         {prometheus + "prometheus-serviceAccount.yaml ServiceAccount/prometheus-k8s"},
         at_field("metadata.labels.app.kubernetes.io/version")},
        // Neither is a change to kubectl: the manifests do not name them.
        {"label service php-apache team=web", {website + "application/php-apache.yaml Service/php-apache"}, ""},
        {"annotate deployment redis-master note=kept",
         {guestbook + "redis-master-deployment.yaml Deployment/redis-master"},
         ""},
    };
    for (const auto& c : changes) {
      auto r = k(c.command);
      ASSERT_EQ(r.status, 0) << c.command << ": " << r.out;
    }
    // Scaled by another manager, the server-side applied deployment's dry
    // run is refused as a conflict: kubectl diff fails, the row stays changed.
    {
      auto r = k("scale deployment blackbox-exporter -n monitoring --replicas=2");
      ASSERT_EQ(r.status, 0) << r.out;
    }

    report = engine.result("gitops.scan", params);
    ASSERT_TRUE(report.is_object());
    expect_agreement(report, kubectl_diff(admin_, script_), "after the changes");
    for (const auto& c : changes) {
      for (const auto& target : c.rows) {
        const auto* row = row_of(report, target);
        ASSERT_NE(row, nullptr) << target;
        const auto status = c.found.empty() ? "clean" : c.found.starts_with("field ") ? "changed" : "missing";
        EXPECT_EQ(text(row->at("status")) + " " + text(row->if_contains("message") ? row->at("message") : ""),
                  std::string(status) + " " + c.found)
            << c.command << ": " << target;
      }
    }
    const auto* scaled = row_of(report, prometheus + "blackboxExporter-deployment.yaml Deployment/blackbox-exporter");
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(text(scaled->at("status")), "changed");
    const auto message = text(scaled->at("message"));
    EXPECT_TRUE(
        message.starts_with(at_field("spec.replicas") + " (the server's dry run of applying the manifest failed: "))
        << message;
    EXPECT_NE(message.find("conflict"), std::string::npos) << message;
    changed_report = report;
  }

  // The view identity may read the namespaced objects but dry-run none: what
  // the local comparison finds equal is clean, everything else stays open,
  // and no row is clean that the administrator's scan finds changed.
  EngineSession engine(env().kubeconfig_view());
  auto report = engine.result("gitops.scan", params);
  ASSERT_TRUE(report.is_object());
  const auto admin_rows = rows_by_object(changed_report);
  const auto view_rows = rows_by_object(report);
  ASSERT_EQ(view_rows.size(), admin_rows.size());
  int readable = 0;
  for (const auto& [key, row] : view_rows) {
    ASSERT_TRUE(admin_rows.contains(key)) << key;
    const auto admin = text(admin_rows.at(key)->at("status"));
    const auto status = text(row->at("status"));
    const auto message = text(row->if_contains("message") ? row->at("message") : "");
    if (status == "error") continue;
    ++readable;
    if (status == "changed") {
      // Unless the server confirmed it to the administrator, the view's change says the dry run failed.
      if (admin != "changed") {
        EXPECT_NE(message.find("(the server's dry run of applying the manifest failed: "), std::string::npos)
            << key << ": " << *row;
      }
      continue;
    }
    EXPECT_EQ(status, admin) << key << ": " << *row;
  }
  EXPECT_GT(readable, 0);
}

}  // namespace
}  // namespace lumavane::workloads_it
