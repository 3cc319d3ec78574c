#pragma once
// Every pod of a list read into the pod message and handed to `add` on the
// decode threads, a batch at a time (see item_batches.hpp): the reads of
// all pods of a large cluster end about when the server's answer does. A
// JSON answer's pods take the same way, as the message they hold.

#include <functional>
#include <map>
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
#include "kube/protobuf/object_key.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::rows {

// `add` runs on a decode thread with one batch's `Out`; the results are one
// per batch in the pods' order. A pod that cannot be read, or whose `add`
// throws, is read again as JSON (async_read_again_as_json) and its batch
// decoded again with it, so the pods keep their order; when that fails too,
// so does the list, naming the pod. With `version`, as async_list_built_in.
template <class Out>
boost::asio::awaitable<Result<std::vector<Out>>> async_list_pods_in_batches(
    kube::Client& client, CallContext ctx, kube::ResourcePath path,
    std::function<void(const kube::pb::Pod& pod, Out& out)> add, std::string* version = nullptr) {
  struct Slot {
    // One message per batch, reused: its parts keep their memory from pod to pod.
    kube::pb::Pod message;
    Out out{};
  };
  ItemBatches<Slot> batches([add = std::move(add)](std::string_view bytes, Slot& slot) -> Status {
    if (auto read = kube::pb::read_message(bytes, slot.message); !read) return read;
    add(slot.message, slot.out);
    return {};
  });
  BuiltInItemFns on_pod{[&batches](const boost::json::value& pod) {
                          batches.add(summary::pod_message_from_json(pod).SerializeAsString());
                        },
                        [&batches](std::string_view bytes) { batches.add(bytes); },
                        [&batches]() { return batches.async_room(); }};
  ListPages pages;
  auto listed = co_await async_list_built_in(client, ctx, path, std::move(on_pod), kBuiltInPageSize, version, &pages);
  co_await batches.async_wait();
  if (!listed) co_return std::move(listed).error();
  if (auto failed = batches.failures(); !failed.empty()) {
    std::vector<UnreadableItem> unreadable;
    for (auto& f : failed) unreadable.push_back({f.index, kube::pb::object_key(f.item), std::move(f.error)});
    std::map<std::size_t, std::string> again;
    IndexedItemFn keep = [&again](std::size_t index, const boost::json::value& pod) -> Status {
      again[index] = summary::pod_message_from_json(pod).SerializeAsString();
      return {};
    };
    if (auto read = co_await async_read_again_as_json(client, ctx, path, pages, unreadable, keep); !read) {
      co_return std::move(read).error();
    }
    co_await batches.async_decode_again(again);
    // Read from JSON, a pod is always a readable message: what fails now is `add`.
    if (const auto refailed = batches.failures(); !refailed.empty()) {
      const auto& f = refailed.front();
      UnreadableItem item{f.index, kube::pb::object_key(f.item), f.error};
      for (const auto& u : unreadable) {
        if (u.index == f.index) item = u;
      }
      co_return unreadable_item_error(path, item, f.error);
    }
  }
  auto slots = co_await batches.async_results();
  std::vector<Out> out;
  out.reserve(slots.size());
  for (auto& slot : slots) out.push_back(std::move(slot.out));
  co_return out;
}

}  // namespace lumavane::cluster::rows
