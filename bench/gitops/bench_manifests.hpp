#pragma once
// The manifests the GitOps benchmarks scan: deployments, services and
// config maps in turn, one file each, and their live objects as a
// client-side `kubectl apply` leaves them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <boost/json.hpp>

#include "kube/apply/three_way.hpp"
#include "kube/rest/resource_path.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::bench::gitops {

inline std::string name_of(const char* prefix, int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "%s-%05d", prefix, i);
  return name;
}

struct Made {
  kube::ResourcePath collection;
  boost::json::value object;
};

// Manifest i in namespace `ns`: a deployment, a service or a config map in
// turn. `drifted` gives another version of it.
inline Made manifest(int i, bool drifted, const std::string& ns) {
  namespace bj = boost::json;
  using kube::ResourcePath;
  const int n = i / 3;
  switch (i % 3) {
    case 0: {
      const auto name = name_of("bench-deploy", n);
      bj::value labels = {{"app", name}, {"part-of", "bench"}};
      bj::value container = {{"name", "app"},
                             {"image", drifted ? "nginx:1.28" : "nginx:1.27"},
                             {"ports", {{{"containerPort", 8080}, {"name", "http"}}}},
                             {"env", {{{"name", "LOG_LEVEL"}, {"value", "info"}}}},
                             {"resources", {{"requests", {{"cpu", "50m"}, {"memory", "64Mi"}}}}}};
      // No replicas: the benchmarks measure the scan, not the scheduler.
      return {ResourcePath::of("apps", "v1", "deployments").in(ns),
              {{"apiVersion", "apps/v1"},
               {"kind", "Deployment"},
               {"metadata", {{"name", name}, {"namespace", ns}, {"labels", labels}}},
               {"spec",
                {{"replicas", 0},
                 {"selector", {{"matchLabels", {{"app", name}}}}},
                 {"template", {{"metadata", {{"labels", labels}}}, {"spec", {{"containers", {container}}}}}}}}}};
    }
    case 1: {
      const auto name = name_of("bench-svc", n);
      return {ResourcePath::core("services").in(ns),
              {{"apiVersion", "v1"},
               {"kind", "Service"},
               {"metadata", {{"name", name}, {"namespace", ns}, {"labels", {{"part-of", "bench"}}}}},
               {"spec",
                {{"selector", {{"app", name}}},
                 {"ports",
                  {{{"name", "http"}, {"port", 80}, {"targetPort", drifted ? 8081 : 8080}, {"protocol", "TCP"}}}}}}}};
    }
    default: {
      const auto name = name_of("bench-config", n);
      return {ResourcePath::core("configmaps").in(ns),
              {{"apiVersion", "v1"},
               {"kind", "ConfigMap"},
               {"metadata", {{"name", name}, {"namespace", ns}, {"labels", {{"part-of", "bench"}}}}},
               {"data",
                {{"LOG_LEVEL", drifted ? "debug" : "info"},
                 {"app.properties", "server.port=8080\nserver.threads=64\ncache.ttl=300\n"}}}}};
    }
  }
}

// The object a client-side `kubectl apply` of `object` creates: with the
// configuration it applied in its last-applied annotation.
inline boost::json::value as_applied(boost::json::value object) {
  const auto applied = boost::json::serialize(kube::apply::modified_configuration(object.as_object()));
  auto& annotations = object.as_object()["metadata"].as_object()["annotations"];
  if (!annotations.is_object()) annotations = boost::json::object();
  annotations.as_object()["kubectl.kubernetes.io/last-applied-configuration"] = applied;
  return object;
}

// `count` manifests below `root`, one file each in a folder per kind; the
// ones `drifted` names in their other version.
inline bool write_folder(const std::filesystem::path& root, int count, const std::string& ns,
                         const std::function<bool(int)>& drifted) {
  static const char* kDirs[] = {"deployments", "services", "configmaps"};
  for (const char* dir : kDirs) std::filesystem::create_directories(root / dir);
  for (int i = 0; i < count; ++i) {
    auto made = manifest(i, drifted(i), ns);
    std::ofstream out(root / kDirs[i % 3] / (std::to_string(i) + ".yaml"));
    out << kube::yaml_view(made.object);
    if (!out) return false;
  }
  return true;
}

}  // namespace lumavane::bench::gitops
