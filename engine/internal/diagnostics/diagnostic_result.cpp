#include "diagnostics/diagnostic_result.hpp"

namespace lumavane::diagnostics {

namespace bj = boost::json;

void tag_invoke(bj::value_from_tag, bj::value& out, const DiagnosticStage& s) {
  bj::object o;
  o["name"] = s.name;
  o["passed"] = s.passed;
  o["message"] = s.message;
  o["latencyMs"] = s.latencyMs;
  if (!s.details.empty()) o["details"] = s.details;
  out = std::move(o);
}

void tag_invoke(bj::value_from_tag, bj::value& out, const DiagnosticResult& r) {
  bj::object o;
  o["clusterId"] = r.clusterId;
  o["status"] = r.status;
  if (!r.serverVersion.empty()) o["serverVersion"] = r.serverVersion;
  o["latencyMs"] = r.latencyMs;
  bj::object stages;
  for (const auto& [name, stage] : r.stages) stages[name] = bj::value_from(stage);
  o["stages"] = std::move(stages);
  if (!r.remediation.empty()) o["remediation"] = r.remediation;
  out = std::move(o);
}

}  // namespace lumavane::diagnostics
