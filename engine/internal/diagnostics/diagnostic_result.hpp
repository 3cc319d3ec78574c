#pragma once
// What a connection diagnosis found: one record per stage that ran and the
// overall verdict.

#include <cstdint>
#include <map>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

namespace lumavane::diagnostics {

struct DiagnosticStage {
  std::string name;
  bool passed = false;
  std::string message;
  std::int64_t latencyMs = 0;  // of the stage's network step
  // Stage facts: network host; authentication command, args; tls version;
  // rbac clusterAdmin and, once the reviews answered, listNamespaces (may
  // the identity list namespaces cluster-wide). Left out when empty.
  boost::json::object details;
};

struct DiagnosticResult {
  std::string clusterId;
  std::string status;  // "connected", "degraded" or "failed"
  std::string serverVersion;
  std::int64_t latencyMs = 0;
  // By stage name; a stage after the first failure is absent.
  std::map<std::string, DiagnosticStage> stages;
  std::string remediation;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const DiagnosticStage& s);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const DiagnosticResult& r);

}  // namespace lumavane::diagnostics
