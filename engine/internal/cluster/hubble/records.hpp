/*
 * Describes one request for Hubble flows and its reply as plain structs, mostly of strings. Each
 * struct passes its fields, with their JSON keys, to a visitor through a static members template,
 * so one list of keys serves whatever visitor is handed in. The parameters also have checks, where
 * a checker object gets the fields that carry a rule.
 */
#pragma once
// "cilium.hubbleFlows" on the wire.

#include <cstdint>
#include <string>
#include <vector>

#include "json/decode.hpp"

namespace lumavane::cluster::hubble {

struct ListHubbleFlowsParams {
  std::string contextName;
  std::string ns;  // read and not used: flows of every namespace come back
  std::int64_t number = 0;

  template <class V>
  static void members(V& v, ListHubbleFlowsParams& p) {
    v("contextName", p.contextName);
    // The key is a C++ keyword, hence the different field name.
    v("namespace", p.ns);
    v("number", p.number);
  }
  template <class C>
  static void checks(C& c, const ListHubbleFlowsParams& p) {
    // number has no rule here, so zero and negative counts get past these checks.
    c.bounded("contextName", p.contextName);
    c.list_namespace("namespace", p.ns);
  }
};

struct HubbleFlowSummary {
  std::string time;
  std::string verdict;
  std::string type;
  std::string sourceNamespace;
  std::string sourcePod;
  std::string sourceIp;
  std::string destinationNamespace;
  std::string destinationPod;
  std::string destinationIp;
  std::string protocol;
  // Ports are text: an empty string stands for no port, and omit_empty can leave it out.
  std::string sourcePort;
  std::string destinationPort;
  std::string nodeName;
  std::string dropReason;
  std::string summary;
  std::string rawJson;

  template <class V>
  static void members(V& v, HubbleFlowSummary& f) {
    // The keys without omit_empty are given even when their text is empty.
    v("time", f.time);
    v("verdict", f.verdict);
    v("type", f.type);
    v("sourceNamespace", f.sourceNamespace, json::omit_empty);
    v("sourcePod", f.sourcePod, json::omit_empty);
    v("sourceIp", f.sourceIp, json::omit_empty);
    v("destinationNamespace", f.destinationNamespace, json::omit_empty);
    v("destinationPod", f.destinationPod, json::omit_empty);
    v("destinationIp", f.destinationIp, json::omit_empty);
    v("protocol", f.protocol, json::omit_empty);
    v("sourcePort", f.sourcePort, json::omit_empty);
    v("destinationPort", f.destinationPort, json::omit_empty);
    v("nodeName", f.nodeName, json::omit_empty);
    v("dropReason", f.dropReason, json::omit_empty);
    v("summary", f.summary);
    v("rawJson", f.rawJson, json::omit_empty);
  }
};

struct ListHubbleFlowsResult {
  std::vector<HubbleFlowSummary> flows;

  template <class V>
  static void members(V& v, ListHubbleFlowsResult& r) {
    v("flows", r.flows);
  }
};

}  // namespace lumavane::cluster::hubble
