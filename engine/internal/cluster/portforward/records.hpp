/*
 * Defines the port-forward records as plain structs, each with a members template that hands a
 * visitor the JSON key and a reference to the field. The fields are passed as non-const
 * references, so a visitor can fill them as well as read them. The two request records also have a
 * checks template that reports bad input to a checker; the start request leaves its rules to
 * request_problem. The session snapshot is also the element type of the list result.
 */
#pragma once
// The port-forward records on the wire: the start request, a session's
// snapshot, the list and the stop request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/decode.hpp"

namespace lumavane::cluster::portforward {

// Declared ahead so that request_problem can name it, and so that checks inside the struct can in
// turn call request_problem.
struct PortForwardRequest;
// Why a start request cannot be served as it stands, or none (no I/O).
std::optional<std::string> request_problem(const PortForwardRequest& request);

struct PortForwardRequest {
  std::string contextName;
  std::string ns;
  std::string targetKind;
  std::string targetName;
  std::int64_t remotePort = 0;
  std::int64_t localPort = 0;
  std::string address;

  template <class V>
  static void members(V& v, PortForwardRequest& r) {
    // These keys are the wire format: renaming a field is harmless, changing a key is not. The
    // field is called ns because namespace is a C++ keyword.
    v("contextName", r.contextName);
    v("namespace", r.ns);
    v("targetKind", r.targetKind);
    v("targetName", r.targetName);
    v("remotePort", r.remotePort);
    v("localPort", r.localPort);
    v("address", r.address, json::omit_empty);
  }
  template <class C>
  static void checks(C& c, const PortForwardRequest& p) {
    c.bounded("contextName", p.contextName);
    // The optional carries a single text, so one call reports at most one problem from these
    // rules.
    if (auto problem = request_problem(p)) c.fail(*problem);
  }
};

struct PortForwardSession {
  std::string id;
  std::string contextName;
  std::string ns;
  std::string targetKind;
  std::string targetName;
  std::string targetPod;
  std::int64_t remotePort = 0;
  std::int64_t localPort = 0;
  std::string address;
  std::string status;
  std::string startedAt;
  std::int64_t activeConnections = 0;
  std::int64_t totalConnections = 0;
  std::int64_t bytesSent = 0;
  std::int64_t bytesReceived = 0;
  std::string lastError;

  template <class V>
  static void members(V& v, PortForwardSession& s) {
    v("id", s.id);
    v("contextName", s.contextName);
    v("namespace", s.ns);
    v("targetKind", s.targetKind);
    v("targetName", s.targetName);
    v("targetPod", s.targetPod);
    v("remotePort", s.remotePort);
    v("localPort", s.localPort);
    v("address", s.address);
    v("status", s.status);
    v("startedAt", s.startedAt);
    v("activeConnections", s.activeConnections);
    v("totalConnections", s.totalConnections);
    v("bytesSent", s.bytesSent);
    v("bytesReceived", s.bytesReceived);
    v("lastError", s.lastError, json::omit_empty);
  }
};

// The status field is a std::string, so comparing it with these compares the text. Comparing two
// of the raw pointers would compare addresses.
inline constexpr const char* kActive = "active";
inline constexpr const char* kStopped = "stopped";

struct ListPortForwardsResult {
  std::vector<PortForwardSession> items;

  template <class V>
  static void members(V& v, ListPortForwardsResult& r) {
    v("items", r.items);
  }
};

struct StopPortForwardParams {
  std::string id;

  template <class V>
  static void members(V& v, StopPortForwardParams& p) {
    v("id", p.id);
  }
  template <class C>
  static void checks(C& c, const StopPortForwardParams& p) {
    c.required("id", p.id);
  }
};

}  // namespace lumavane::cluster::portforward
