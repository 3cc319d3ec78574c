// The pod row on the wire: members in their fixed order, the optional ones
// left out when empty.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "cluster/summary/pod_summary.hpp"

namespace lumavane::cluster::summary {

namespace bj = boost::json;

namespace {

void put_text(bj::object& o, std::string_view key, const std::string& v) {
  if (!v.empty()) o[key] = v;
}

bj::value string_map_value(const std::map<std::string, std::string>& m) {
  bj::object o;
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

bj::value resource_item_value(const ContainerResourceItem& item) {
  bj::object o;
  put_text(o, "cpu", item.cpu);
  put_text(o, "memory", item.memory);
  return o;
}

}  // namespace

void tag_invoke(bj::value_from_tag, bj::value& out, const ContainerInfo& c) {
  bj::object o;
  o["name"] = c.name;
  o["image"] = c.image;
  o["ready"] = c.ready;
  o["restartCount"] = c.restartCount;
  o["state"] = c.state;
  put_text(o, "stateReason", c.stateReason);
  if (c.exitCode) o["exitCode"] = *c.exitCode;
  put_text(o, "lastTerminatedReason", c.lastTerminatedReason);
  put_text(o, "lastTerminatedMessage", c.lastTerminatedMessage);
  put_text(o, "waitingReason", c.waitingReason);
  put_text(o, "waitingMessage", c.waitingMessage);
  if (!c.env.empty()) {
    bj::array env;
    for (const auto& e : c.env) {
      bj::object v;
      v["name"] = e.name;
      put_text(v, "value", e.value);
      put_text(v, "valueFrom", e.valueFrom);
      env.push_back(std::move(v));
    }
    o["env"] = std::move(env);
  }
  if (!c.ports.empty()) {
    bj::array ports;
    for (const auto& p : c.ports) {
      bj::object v;
      put_text(v, "name", p.name);
      v["containerPort"] = p.containerPort;
      put_text(v, "protocol", p.protocol);
      ports.push_back(std::move(v));
    }
    o["ports"] = std::move(ports);
  }
  if (!c.volumeMounts.empty()) {
    bj::array mounts;
    for (const auto& m : c.volumeMounts) {
      bj::object v;
      v["name"] = m.name;
      v["mountPath"] = m.mountPath;
      if (m.readOnly) v["readOnly"] = true;
      mounts.push_back(std::move(v));
    }
    o["volumeMounts"] = std::move(mounts);
  }
  if (c.resources) {
    bj::object r;
    if (c.resources->requests) r["requests"] = resource_item_value(*c.resources->requests);
    if (c.resources->limits) r["limits"] = resource_item_value(*c.resources->limits);
    o["resources"] = std::move(r);
  }
  out = std::move(o);
}

void tag_invoke(bj::value_from_tag, bj::value& out, const PodSummary& s) {
  bj::object o;
  o["name"] = s.name;
  o["namespace"] = s.ns;
  o["status"] = s.status;
  o["ready"] = s.ready;
  o["restarts"] = s.restarts;
  o["age"] = s.age;
  o["cpu"] = s.cpu;
  o["cpuPercent"] = s.cpuPercent;
  o["memory"] = s.memory;
  o["memoryPercent"] = s.memoryPercent;
  o["nodeName"] = s.nodeName;
  o["ip"] = s.ip;
  if (s.containers.empty()) {
    o["containers"] = nullptr;
  } else {
    bj::array containers;
    for (const auto& c : s.containers) containers.push_back(bj::value_from(c));
    o["containers"] = std::move(containers);
  }
  o["creationTimestamp"] = s.creationTimestamp;
  if (!s.labels.empty()) o["labels"] = string_map_value(s.labels);
  if (!s.annotations.empty()) o["annotations"] = string_map_value(s.annotations);
  put_text(o, "controlledBy", s.controlledBy);
  put_text(o, "qosClass", s.qosClass);
  if (!s.conditions.empty()) {
    bj::array conditions;
    for (const auto& c : s.conditions) {
      bj::object v;
      v["type"] = c.type;
      v["status"] = c.status;
      put_text(v, "lastTransitionTime", c.lastTransitionTime);
      put_text(v, "reason", c.reason);
      put_text(v, "message", c.message);
      conditions.push_back(std::move(v));
    }
    o["conditions"] = std::move(conditions);
  }
  out = std::move(o);
}

}  // namespace lumavane::cluster::summary
