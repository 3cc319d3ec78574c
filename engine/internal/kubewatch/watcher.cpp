#include "kubewatch/watcher.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "cluster/watcher/debounce.hpp"
#include "kubewatch/directory_watch.hpp"
#include "kubewatch/relevance.hpp"
#include "logging/logger.hpp"

namespace lumavane::kubewatch {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using cluster::watcher::Debouncer;

struct Watcher::Shared {
  std::shared_ptr<KubeconfigSource> source;
  std::function<void()> on_change;
};

Watcher::Watcher(asio::strand<asio::any_io_executor> strand, std::shared_ptr<KubeconfigSource> source,
                 std::function<void()> on_change)
    : strand_(std::move(strand)), shared_(std::make_shared<Shared>()) {
  shared_->source = std::move(source);
  shared_->on_change = std::move(on_change);
}

Watcher::~Watcher() { Stop(); }

namespace {

void reload(const std::shared_ptr<KubeconfigSource>& source, const std::function<void()>& on_change) {
  const auto& log = logging::kube_watcher();
  log.line("Kubeconfig modified on disk, reloading...");
  if (auto st = source->reload(); !st.ok()) {
    log.log("Error reloading kubeconfig: {}", st.error().text());
    return;
  }
  if (on_change) on_change();
}

asio::awaitable<void> run_loop(std::shared_ptr<DirectoryWatch> watch, std::shared_ptr<KubeconfigSource> source,
                               std::function<void()> on_change, std::optional<std::string> watched_name) {
  auto executor = co_await asio::this_coro::executor;
  Debouncer debounce(executor, Debouncer::kubeconfig_delay, [source, on_change] { reload(source, on_change); });
  for (;;) {
    auto batch = co_await watch->async_next();
    if (!batch.ok()) break;  // stopped, or the descriptor failed
    if (batch->overflow) logging::kube_watcher().line("Watcher error: event queue overflow");
    for (const auto& name : batch->names) {
      if (is_relevant(name, watched_name)) debounce.poke();
    }
    if (batch->watch_gone) break;
  }
  watch->close();
}

}  // namespace

Status Watcher::Start() {
  fs::path dir;
  std::optional<std::string> watched_name;
  if (auto path = shared_->source->config_path()) {
    dir = path->parent_path();
    // A bare file name lies in the current directory.
    if (dir.empty()) dir = ".";
    watched_name = path->filename().string();
  } else {
    auto data = shared_->source->data_dir();
    if (!data.ok()) return data.error();
    dir = *data;
  }
  std::error_code ec;
  if (!fs::exists(dir, ec)) return {};

  auto opened = DirectoryWatch::open(strand_, dir);
  if (!opened.ok()) return opened.error();
  std::shared_ptr<DirectoryWatch> watch = std::move(*opened);
  {
    std::lock_guard lock(mu_);
    if (stopped_) return {};
    watch_ = watch;
  }
  logging::kube_watcher().log("Watching kubeconfig directory: {}", dir.string());
  asio::co_spawn(strand_, run_loop(watch, shared_->source, shared_->on_change, watched_name), asio::detached);
  return {};
}

void Watcher::Stop() {
  std::lock_guard lock(mu_);
  if (stopped_) return;
  stopped_ = true;
  // On the loop's strand: the loop then finds its read ended, and closes.
  asio::post(strand_, [weak = watch_] {
    if (auto watch = weak.lock()) watch->stop();
  });
}

}  // namespace lumavane::kubewatch
