// The kinds the live list benchmark follows: one entry each, with how its
// objects are made, how the engine follows it and which list call the
// screens used to repeat. A new kind is a new entry.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"

namespace lumavane::bench::live {

// How the engine keeps the kind current.
enum class Follow {
  subscribe,  // "watch.subscribe" of `kind`; changes as "resources.changed"
  pod_watch,  // the pod watch of the current context, started with the screen's "pods.list"; "pods.changed"
};

struct LiveKind {
  const char* kind;     // the watch's kind name, kubectl's resource and the metrics' resource label
  const char* label;    // for the table: "config maps"
  const char* ns;       // the namespace the benchmark's objects live in
  const char* group;    // "" for the core group
  const char* version;  // "v1"
  Follow follow;
  const char* list_method;  // what a screen read every second before; "" where it never did
  const char* note;         // how its objects look, for the table
  // Object i (named object_name(i)); `node` is a KWOK node for pods.
  std::function<boost::json::value(int i, const std::string& node)> make;
  // Until the cluster's own writes after the creation are over (pods
  // Running, deployments seen by their controller); false if they never end.
  std::function<boost::asio::awaitable<bool>(kube::Client& c, std::string ns)> settle;
  // The count the run asks for; 0 leaves the kind out.
  int count = 0;
};

// The config maps, deployments and pods of the benchmark.
std::vector<LiveKind> kinds(int configmaps, int deployments, int pods);

// The name of object i of every kind.
std::string object_name(int i);

// The kind's `count` objects in its namespace, made once and kept, and
// settled (pods Running, deployments seen by their controller) so the idle
// windows are idle; false after saying why.
boost::asio::awaitable<bool> ensure(kube::Client& c, const test_cluster::ClusterEnv& env, const LiveKind& k);

}  // namespace lumavane::bench::live
