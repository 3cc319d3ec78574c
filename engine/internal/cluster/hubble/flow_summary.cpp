/*
 * Reads the loosely typed JSON of a flow through helpers that turn a missing or mistyped member
 * into null or an empty string, so an incomplete flow still gives a row and no lookup has to be
 * checked. The row's fields are filled first, and its one-line summary is then put together from
 * them with fallbacks.
 */
#include "cluster/hubble/flow_summary.hpp"

#include <cmath>
#include <cstdio>

namespace lumavane::cluster::hubble {

namespace bj = boost::json;

const bj::object* nestedMap(const bj::object* object, std::string_view key) {
  if (!object) return nullptr;
  const auto* v = object->if_contains(key);
  return v && v->is_object() ? &v->get_object() : nullptr;
}

std::string nestedString(const bj::object* object, std::string_view key) {
  if (!object) return {};
  const auto* v = object->if_contains(key);
  if (!v) return {};
  if (v->is_string()) return std::string(v->get_string());
  if (v->is_number()) {
    // A port that arrives as the number 443 becomes "443", the same text a string member would
    // give.
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", v->to_number<double>());
    return text;
  }
  return {};
}

std::string firstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (auto t : texts) {
    if (t.find_first_not_of(" \t\r\n") != std::string_view::npos) return std::string(t);
  }
  return {};
}

HubbleFlowSummary summarizeHubbleFlow(const bj::object& flow, std::string json_text) {
  const auto* source = nestedMap(&flow, "source");
  const auto* destination = nestedMap(&flow, "destination");
  const auto* ip = nestedMap(&flow, "IP");
  const auto* l4 = nestedMap(&flow, "l4");

  HubbleFlowSummary s;
  // The first protocol with a non-empty object wins. When none has one, the protocol and ports
  // stay empty and the summary ends without that part.
  for (const char* protocol : {"TCP", "UDP", "SCTP"}) {
    const auto* p = nestedMap(l4, protocol);
    if (!p || p->empty()) continue;
    s.protocol = protocol;
    s.sourcePort = nestedString(p, "sourcePort");
    s.destinationPort = nestedString(p, "destinationPort");
    break;
  }
  s.time = nestedString(&flow, "time");
  s.verdict = nestedString(&flow, "verdict");
  s.type = nestedString(&flow, "type");
  s.sourceNamespace = nestedString(source, "namespace");
  s.sourcePod = nestedString(source, "podName");
  s.sourceIp = nestedString(ip, "source");
  s.destinationNamespace = nestedString(destination, "namespace");
  s.destinationPod = nestedString(destination, "podName");
  s.destinationIp = nestedString(ip, "destination");
  s.nodeName = nestedString(&flow, "nodeName");
  s.dropReason = nestedString(&flow, "dropReasonDesc");

  // A flow from pod api to pod db with verdict FORWARDED on TCP port 5432 reads "api -> db
  // FORWARDED TCP/5432".
  s.summary = firstNonEmpty({s.sourcePod, s.sourceIp, "?"}) + " -> " +
              firstNonEmpty({s.destinationPod, s.destinationIp, "?"}) + " " +
              firstNonEmpty({s.verdict, s.type, "flow"});
  if (!s.protocol.empty()) s.summary += " " + s.protocol + "/" + firstNonEmpty({s.destinationPort, s.sourcePort, "?"});
  s.rawJson = std::move(json_text);
  return s;
}

}  // namespace lumavane::cluster::hubble
