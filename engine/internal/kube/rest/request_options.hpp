#pragma once
// Options of the JSON verbs and how they go on the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kube/rest/resource_path.hpp"

namespace lumavane::kube {

struct ListOptions {
  std::string label_selector;
  std::string field_selector;
  std::int64_t limit = 0;      // 0: no limit
  std::string continue_token;  // from the previous page's metadata.continue
  std::string resource_version;
  // Watches only: the server ends the watch after this many seconds.
  std::optional<std::int64_t> timeout_seconds;
  // Watches only: every existing object first, then a bookmark marked as the
  // end of them (see ends_initial_events).
  bool send_initial_events = false;
  // Watches only: bookmarks now and then that carry the version the watch
  // has reached while nothing changes, so it can be resumed from there.
  bool allow_bookmarks = false;
};

struct WriteOptions {
  bool dry_run = false;       // dryRun=All: validated and answered, nothing stored
  std::string field_manager;  // "" sends none
};

// How a PATCH body is read by the server.
enum class PatchType {
  strategic_merge,  // lists merged by their schema's keys (built-in kinds)
  json_merge,       // RFC 7386: lists replaced whole
  apply,            // server-side apply of a whole object for the field manager
};

// The Content-Type of a PATCH body of `type`.
std::string_view patch_content_type(PatchType type);

struct DeleteOptions {
  bool dry_run = false;
  std::optional<std::int64_t> grace_period_seconds;
  std::string propagation_policy;  // "Foreground", "Background", "Orphan" or "" for the server's default
};

void add_list_options(Query& q, const ListOptions& o);
void add_write_options(Query& q, const WriteOptions& o);
// The DeleteOptions body, or "" when no option is set (the server's defaults).
std::string delete_options_body(const DeleteOptions& o);

}  // namespace lumavane::kube
