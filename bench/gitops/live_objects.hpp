#pragma once
// The live objects of a benchmark folder: its in-sync manifests created in
// the cluster as kubectl apply leaves them, 64 at a time, unless a kept
// earlier run left them.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bench_manifests.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::bench::gitops {

namespace live_detail {

struct Creation {
  kube::Client* client;
  std::string ns;
  int count;
  std::function<bool(int)> absent;
  int next = 0;
  int failures = 0;
};

inline boost::asio::awaitable<void> create_worker(Creation& c) {
  using namespace std::chrono_literals;
  while (c.next < c.count) {
    const int i = c.next++;
    if (c.absent(i)) continue;
    auto m = manifest(i, false, c.ns);
    auto object = as_applied(std::move(m.object));
    auto r = co_await c.client->async_create(CallContext::with_timeout(30s), m.collection, object);
    if (!r && ++c.failures == 1) std::fprintf(stderr, "create: %s\n", r.error().text().c_str());
  }
}

}  // namespace live_detail

// Manifests 0..count-1 of `ns` but those `absent` names; true once they are live.
inline boost::asio::awaitable<bool> ensure_live(kube::Client& client, const std::string& ns, int count,
                                                std::function<bool(int)> absent) {
  namespace asio = boost::asio;
  using namespace std::chrono_literals;
  auto namespace_made = ensure_namespace(client, ns);
  if (!co_await std::move(namespace_made)) co_return false;
  const kube::ListOptions all;
  const auto configmaps = kube::ResourcePath::core("configmaps").in(ns);
  auto existing = co_await client.async_list(CallContext::with_timeout(30s), configmaps, all);
  if (!existing) co_return fail("count: " + existing.error().text()) == 0;
  for (const auto& item : existing->at("items").as_array()) {
    if (item.at("metadata").at("name").as_string().starts_with("bench-config-")) co_return true;
  }
  const auto started = std::chrono::steady_clock::now();
  live_detail::Creation c{&client, ns, count, std::move(absent)};
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<asio::awaitable<void>>(), asio::deferred));
  std::vector<Op> ops;
  for (int w = 0; w < 64; ++w) ops.push_back(asio::co_spawn(ex, live_detail::create_worker(c), asio::deferred));
  co_await asio::experimental::make_parallel_group(std::move(ops))
      .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  if (c.failures > 0) co_return fail(std::to_string(c.failures) + " objects not created") == 0;
  std::printf("created the live objects of %s in %.1f s\n", ns.c_str(), ms_since(started) / 1000);
  co_return true;
}

}  // namespace lumavane::bench::gitops
