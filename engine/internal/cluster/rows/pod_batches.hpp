#pragma once
// Every pod of a list read into the pod message and handed to `add` on the
// decode threads, a batch at a time (see item_batches.hpp): the reads of
// all pods of a large cluster end about when the server's answer does. A
// JSON answer's pods take the same way, as the message they hold.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/rows/item_batches.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/summary/pod_message.hpp"
#include "errors/result.hpp"
#include "kube/protobuf/core.pb.h"
#include "kube/protobuf/json_form.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::rows {

// `add` runs on a decode thread with one batch's `Out`; the results are one
// per batch in the pods' order. The first pod that cannot be read fails
// the list, as the list's own error does. With `version`, as
// async_list_built_in.
template <class Out>
boost::asio::awaitable<Result<std::vector<Out>>> async_list_pods_in_batches(
    kube::Client& client, CallContext ctx, kube::ResourcePath path,
    std::function<void(const kube::pb::Pod& pod, Out& out)> add, std::string* version = nullptr) {
  struct Slot {
    // One message per batch, reused: its parts keep their memory from pod to pod.
    kube::pb::Pod message;
    Out out{};
    // The batch stops at its first pod that cannot be read.
    Status unreadable;
  };
  ItemBatches<Slot> batches([add = std::move(add)](std::string_view bytes, Slot& slot) {
    if (!slot.unreadable) return;
    if (auto read = kube::pb::read_message(bytes, slot.message); !read) {
      slot.unreadable = std::move(read);
      return;
    }
    add(slot.message, slot.out);
  });
  BuiltInItemFns on_pod{[&batches](const boost::json::value& pod) {
                          batches.add(summary::pod_message_from_json(pod).SerializeAsString());
                        },
                        [&batches](std::string_view bytes) { batches.add(bytes); },
                        [&batches]() { return batches.async_room(); }};
  auto listed = co_await async_list_built_in(client, std::move(ctx), std::move(path), std::move(on_pod),
                                             kBuiltInPageSize, version);
  auto slots = co_await batches.async_results();
  if (!listed) co_return std::move(listed).error();
  std::vector<Out> out;
  out.reserve(slots.size());
  for (auto& slot : slots) {
    if (!slot.unreadable) co_return std::move(slot.unreadable).error();
    out.push_back(std::move(slot.out));
  }
  co_return out;
}

}  // namespace lumavane::cluster::rows
