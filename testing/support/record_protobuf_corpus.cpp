// Records the seeds of the protobuf fuzz targets from the local test
// cluster's own answers: for every kind the engine reads in protobuf, the
// first page of its list (two items, and the token of the next page where
// there are more) as the API server sends it in protobuf. The contract
// samples give each namespaced kind objects in a namespace of the
// recorder's own; a kind they have none of there is recorded from every
// namespace. Their cluster-wide objects stay, as the contract test keeps
// them too.
//
//   LUMAVANE_CLUSTER_ENV=<env file of testing/cluster/up> record_protobuf_corpus engine/fuzz/corpus-protobuf
//
// Writes <folder>/<kind>/recorded-list.bin; exits 77 when the cluster is
// unavailable.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/list_reader.hpp"
#include "protobuf_check.hpp"
#include "support/admin_client.hpp"
#include "support/cluster_env.hpp"
#include "support/contract_manifest.hpp"
#include "support/run_to_end.hpp"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace lumavane;

constexpr std::int64_t kItems = 2;
// How long the controllers get to make the objects of the samples (pods,
// events, endpoints, a job's replica sets).
constexpr auto kSettle = 60s;

asio::awaitable<Result<std::string>> async_protobuf_page(kube::Client& client, kube::ResourcePath path) {
  kube::ListOptions first;
  first.limit = kItems;
  kube::Query query;
  kube::add_list_options(query, first);
  std::string accept(kube::pb::kProtobufMediaType);
  const auto ctx = CallContext::with_timeout(20s);
  auto reply = co_await client.async_open_stream(ctx, std::move(path), std::move(query), std::move(accept));
  if (!reply) co_return std::move(reply).error();
  if (!kube::pb::is_protobuf_media_type(reply->header()[kube::http::field::content_type])) {
    co_return Error("the answer is not protobuf");
  }
  co_return co_await reply->async_read_all(64u * 1024 * 1024);
}

std::size_t items_in(const std::string& answer) {
  kube::pb::ListReader reader([](std::string_view) {});
  if (!reader.write(answer) || !reader.finish()) return 0;
  return reader.items();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: record_protobuf_corpus <corpus folder>\n");
    return 2;
  }
  const fs::path out = argv[1];
  const auto& cluster = test_cluster::ClusterEnv::get();
  if (!cluster.available()) {
    const auto& why = cluster.error().empty() ? cluster.unavailable_reason() : cluster.error();
    std::fprintf(stderr, "record_protobuf_corpus: %s\n", why.c_str());
    return cluster.error().empty() ? 77 : 1;
  }
  const std::string ns = "lv-protobuf-corpus-" + std::to_string(::getpid());
  for (const auto& failed : {cluster.create_namespace(ns), cluster.apply(test_cluster::kContractManifest, ns),
                             cluster.apply(test_cluster::kContractClusterManifest, "")}) {
    if (!failed.empty()) {
      std::fprintf(stderr, "record_protobuf_corpus: %s\n", failed.c_str());
      return 1;
    }
  }
  asio::io_context io;
  auto client = test_cluster::admin_client(io);
  if (!client) {
    std::fprintf(stderr, "record_protobuf_corpus: %s\n", client.error().text().c_str());
    return 1;
  }
  int status = 0;
  const auto settled = std::chrono::steady_clock::now() + kSettle;
  for (const auto& kind : fuzz::protobuf_kinds()) {
    auto path = kind.namespaced ? kind.path.in(ns) : kind.path;
    auto page = test_cluster::run_to_end(io, async_protobuf_page(**client, path));
    while (kind.namespaced && page && items_in(*page) == 0 && std::chrono::steady_clock::now() < settled) {
      std::this_thread::sleep_for(1s);
      page = test_cluster::run_to_end(io, async_protobuf_page(**client, path));
    }
    if (page && items_in(*page) == 0) page = test_cluster::run_to_end(io, async_protobuf_page(**client, kind.path));
    if (!page) {
      std::fprintf(stderr, "record_protobuf_corpus: %s: %s\n", std::string(kind.name).c_str(),
                   page.error().text().c_str());
      status = 1;
      continue;
    }
    fs::create_directories(out / kind.name);
    std::ofstream(out / kind.name / "recorded-list.bin", std::ios::binary) << *page;
    std::printf("%s: %zu items, %zu bytes\n", std::string(kind.name).c_str(), items_in(*page), page->size());
  }
  const auto ctx = CallContext::with_timeout(20s);
  (void)test_cluster::run_to_end(io, (*client)->async_delete(ctx, kube::ResourcePath::core("namespaces").named(ns)));
  return status;
}
