#pragma once
// Which version of each pod the page holds, per context: the rows of its last
// pod list and every pod change sent since. A pod event that carries a
// version the page already holds changes nothing there and is not sent, so a
// watch that reports every pod again (at its start, after a reconnect) costs
// the page nothing for the pods that did not change.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumavane::cluster::watcher {

class PodVersions {
 public:
  using Row = std::pair<std::string, std::string>;  // namespace/name, resource version

  // A pod list answered with these rows, read at `list_version`: the page's
  // pods are now these, whatever it held before.
  void listed(const std::string& context, std::vector<Row> rows, std::string list_version = {});

  // A list the watch made itself, taken as what the page holds only when the
  // page has listed no pod of the context yet; false (nothing changes) when
  // it has.
  bool adopt(const std::string& context, std::vector<Row> rows, std::string list_version);

  // The version the page's last pod list of the context was read at ("" when
  // the server named none); nothing before the page listed the context.
  std::optional<std::string> list_version(const std::string& context);
  // How many pod lists of the context the page has had: a later count means
  // a newer list.
  std::uint64_t lists(const std::string& context);

  // Whether a pod event goes to the page; the version sent is then held.
  // `replayed`: the event is one of the watch's report of every existing pod
  // (before its end marker). Before the page listed any pod of the context,
  // such a report is the list's business, not the page's: the page's list,
  // when it comes, is at least as new. A deletion always goes.
  bool admit(const std::string& context, std::string_view type, const std::string& key, const std::string& version,
             bool replayed);

  // How many pod changes of the context have gone to the page: a later
  // count means the page was told of a change since.
  std::uint64_t sent(const std::string& context);

  // The page's list of the context is gone (a switch away from it).
  void forget(const std::string& context);

 private:
  bool admit_locked(const std::string& context, std::string_view type, const std::string& key,
                    const std::string& version, bool replayed);
  std::mutex mu_;
  struct Held {
    std::unordered_map<std::string, std::string> versions;
    std::string list_version;
    std::uint64_t lists = 0;
  };
  std::unordered_map<std::string, Held> held_;
  std::unordered_map<std::string, std::uint64_t> sent_;
};

}  // namespace lumavane::cluster::watcher
