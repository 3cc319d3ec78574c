// The test cluster as the benchmarks use it: the admin's transport and
// curl, and a namespace of N running pods created once and kept between runs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"

namespace lumavane::bench {

// Runs `main` on a loop of its own until it ends; its result.
int run_on_loop(boost::asio::awaitable<int> main);

// False (after saying why) when the env file names no usable cluster.
bool cluster_usable(const test_cluster::ClusterEnv& env);

// The admin's client certificate on the API server's loopback port; the
// rate limit and timeout stay the transport's defaults.
kube::TransportConfig admin_transport(const test_cluster::ClusterEnv& env);

// curl's own time in ms for GET `path` as the admin, connection and TLS
// included, the body to /dev/null; -1 when it fails. Its size into `bytes`.
double curl_get_ms(const test_cluster::ClusterEnv& env, const std::string& path, bool http11,
                   std::size_t* bytes = nullptr, const std::string& accept = "application/json");

// A pod as applications write them: two containers with ports, env,
// requests, limits and a probe; named bench-NNNNN.
boost::json::value app_pod(int i, const std::string& node, const char* purpose, bool kwok_toleration);

// The coroutines below take strings and callables by value: they run after
// the caller's temporaries are gone.
using PodMaker = std::function<boost::json::value(int i, const std::string& node)>;

boost::asio::awaitable<bool> ensure_namespace(kube::Client& c, std::string ns);

// Whether `ns` still needs its `want` pods: true when it has none, false
// when it has exactly that many, nullopt (reported) on anything else.
boost::asio::awaitable<std::optional<bool>> pods_missing(kube::Client& c, std::string ns, int want);

// Pods 0..count-1 of `make`, spread over `nodes`, 64 creations in flight.
boost::asio::awaitable<bool> create_pods(kube::Client& c, std::string ns, int count, std::vector<std::string> nodes,
                                         PodMaker make);

// Until KWOK has marked every pod of `ns` Running (a minute at most), so
// the objects carry their status.
boost::asio::awaitable<bool> wait_running(kube::Client& c, std::string ns);

// The namespace with `want` running pods of `make` on the cluster's nodes.
boost::asio::awaitable<bool> ensure_pods(kube::Client& c, std::string ns, int want, std::vector<std::string> nodes,
                                         PodMaker make);

// `want` objects of `make` (labelled app=bench) of a core `resource` in
// `ns`, created 64 at a time unless a kept earlier run left them there;
// false (said on stderr) when the namespace holds another number of them or
// a create fails.
boost::asio::awaitable<bool> ensure_objects(kube::Client& c, std::string ns, std::string resource, int want,
                                            std::function<boost::json::value(int)> make);
// The same for any resource (`path` without a namespace: apps/v1 deployments).
boost::asio::awaitable<bool> ensure_objects(kube::Client& c, std::string ns, kube::ResourcePath path, int want,
                                            std::function<boost::json::value(int)> make);

// The last pid the cluster's pids file recorded under `name`
// ("kube-apiserver", "kwok"); -1 when there is none.
pid_t cluster_pid(const test_cluster::ClusterEnv& env, const std::string& name);

}  // namespace lumavane::bench
