#include "kube/rest/request_options.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "json/write.hpp"

namespace lumavane::kube {

void add_list_options(Query& q, const ListOptions& o) {
  if (!o.label_selector.empty()) q.add("labelSelector", o.label_selector);
  if (!o.field_selector.empty()) q.add("fieldSelector", o.field_selector);
  if (o.limit > 0) q.add("limit", std::to_string(o.limit));
  if (!o.continue_token.empty()) q.add("continue", o.continue_token);
  if (!o.resource_version.empty()) q.add("resourceVersion", o.resource_version);
  if (o.timeout_seconds) q.add("timeoutSeconds", std::to_string(*o.timeout_seconds));
  if (o.send_initial_events) q.add("sendInitialEvents", "true");
  if (o.send_initial_events || o.allow_bookmarks) q.add("allowWatchBookmarks", "true");
  if (o.send_initial_events) q.add("resourceVersionMatch", "NotOlderThan");
}

void add_write_options(Query& q, const WriteOptions& o) {
  if (o.dry_run) q.add("dryRun", "All");
  if (!o.field_manager.empty()) q.add("fieldManager", o.field_manager);
}

std::string_view patch_content_type(PatchType type) {
  switch (type) {
    case PatchType::strategic_merge:
      return "application/strategic-merge-patch+json";
    case PatchType::json_merge:
      return "application/merge-patch+json";
    case PatchType::apply:
      return "application/apply-patch+yaml";
  }
  return "application/merge-patch+json";
}

std::string delete_options_body(const DeleteOptions& o) {
  if (!o.dry_run && !o.grace_period_seconds && o.propagation_policy.empty()) return {};
  boost::json::object body;
  body["kind"] = "DeleteOptions";
  body["apiVersion"] = "v1";
  if (o.grace_period_seconds) body["gracePeriodSeconds"] = *o.grace_period_seconds;
  if (!o.propagation_policy.empty()) body["propagationPolicy"] = o.propagation_policy;
  if (o.dry_run) body["dryRun"] = boost::json::array{"All"};
  return json::write(body);
}

}  // namespace lumavane::kube
