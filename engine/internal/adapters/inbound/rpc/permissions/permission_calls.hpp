#pragma once
// What the permissions integration tests share: operations written as the
// interface sends them and one "access.explain" call on the real engine.

#include <optional>
#include <random>
#include <string>

#include <unistd.h>

#include <boost/json.hpp>

#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {

inline std::string run_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000);
}

inline std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

// An empty namespace makes the operation cluster-scoped.
inline bj::object resource_op(const std::string& ns, const char* verb, const char* group, const char* resource,
                              const char* subresource = "", const char* name = "") {
  bj::object o{{"namespace", ns}, {"verb", verb}, {"apiGroup", group}, {"resource", resource}};
  if (*subresource) o["subresource"] = subresource;
  if (*name) o["resourceName"] = name;
  if (ns.empty()) o["clusterScoped"] = true;
  return o;
}

inline bj::object url_op(const char* verb, const char* url, const std::string& ns = "") {
  bj::object o{{"verb", verb}, {"nonResourceURL", url}};
  if (!ns.empty()) o["namespace"] = ns;
  return o;
}

// kubectl's "auth can-i" answer (a line of its own among its warnings), or
// none when it gave neither yes nor no.
inline std::optional<bool> can_i(const Kubectl& as, const std::string& question) {
  const auto r = as("auth can-i " + question);
  const auto said = [&](const std::string& word) {
    return r.out.starts_with(word + "\n") || r.out.find("\n" + word + "\n") != std::string::npos;
  };
  if (said("yes") != said("no")) return said("yes");
  ADD_FAILURE() << "auth can-i " << question << ": " << r.out;
  return std::nullopt;
}

inline bj::object explain(EngineSession& engine, const bj::object& subject, const bj::object& operation) {
  auto r = engine.result("access.explain", bj::serialize(bj::object{{"subject", subject}, {"operation", operation}}));
  return r.is_object() ? r.as_object() : bj::object{};
}

}  // namespace lumavane::workloads_it
