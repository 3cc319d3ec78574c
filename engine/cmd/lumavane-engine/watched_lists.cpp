#include "watched_lists.hpp"

#include <array>
#include <chrono>
#include <string_view>

#include "builtin_method.hpp"
#include "cluster/config/rows_text.hpp"
#include "json/decode.hpp"

namespace lumavane::engine {

namespace {

using namespace std::chrono_literals;

// A list method and the watch kind whose rows are its items: {"items":
// [...], "totalCount": n} in namespace-then-name order, nothing more. (The
// secrets list carries the server's own age texts, ingresses their TLS
// checks, and the Gateway API and RBAC lists several kinds: those read for
// themselves.)
struct WatchedList {
  std::string_view method;
  std::string_view kind;
};

constexpr std::array<WatchedList, 14> kWatchedLists{{
    {"deployments.list", "deployments"},
    {"replicasets.list", "replicasets"},
    {"statefulsets.list", "statefulsets"},
    {"daemonsets.list", "daemonsets"},
    {"jobs.list", "jobs"},
    {"cronjobs.list", "cronjobs"},
    {"configmaps.list", "configmaps"},
    {"services.list", "services"},
    {"endpoints.list", "endpoints"},
    {"networkpolicies.list", "networkpolicies"},
    {"serviceaccounts.list", "serviceaccounts"},
    {"persistentvolumes.list", "persistentvolumes"},
    {"storageclasses.list", "storageclasses"},
    {"crds.list", "customresourcedefinitions"},
}};

// How long a list read waits for the watch's first rows before it reads
// them itself: inside every list method's own deadline.
constexpr auto kRowsWait = 15s;

// The rows as the list method writes them.
ipc::JsonText list_text(std::vector<cluster::live::RowChange> rows) {
  cluster::config::RowsText text;
  for (auto& r : rows) {
    const auto slash = r.key.find('/');
    const std::string_view key = r.key;
    if (slash == std::string::npos) {
      text.add_text("", key, r.row);
    } else {
      text.add_text(key.substr(0, slash), key.substr(slash + 1), r.row);
    }
    r.row.clear();
    r.row.shrink_to_fit();
  }
  return ipc::JsonText{std::move(text).take_text()};
}

}  // namespace

void serveListsFromWatches(ipc::Server& server, cluster::Manager& manager, cluster::live::LiveWatches& watches) {
  for (const auto& list : kWatchedLists) {
    auto read = server.Registered(list.method);
    if (!read) continue;
    server.Register(
        std::string(list.method),
        [&manager, &watches, read, kind = list.kind](std::string params) -> boost::asio::awaitable<ipc::HandlerReply> {
          // Params the list would refuse go to it, which refuses them.
          NamespaceListParams p;
          const bool readable = !read_params(manager, params, Decode::lenient, "", p);
          if (readable && !p.contextName.empty()) {
            cluster::live::WatchTarget target{std::move(p.contextName), std::string(kind), std::move(p.ns)};
            auto rows = co_await watches.async_rows(std::move(target), kRowsWait);
            if (rows) co_return ipc::HandlerReply::with_text(list_text(std::move(*rows)));
          }
          // (Named: GCC 12 destroys the call's temporaries of a co_await operand twice.)
          auto direct = (*read)(std::move(params));
          co_return co_await std::move(direct);
        });
  }
}

}  // namespace lumavane::engine
