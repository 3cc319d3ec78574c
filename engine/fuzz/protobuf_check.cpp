#include "protobuf_check.hpp"

#include <cstdlib>
#include <vector>

#include "cluster/summary/pod_summary.hpp"
#include "json/write.hpp"
#include "kube/protobuf/apps.pb.h"
#include "kube/protobuf/batch.pb.h"
#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/json_form.hpp"
#include "kube/protobuf/list_reader.hpp"
#include "kube/protobuf/networking.pb.h"
#include "kube/protobuf/watch_frames.hpp"
#include "kube/rest/watch_stream.hpp"

namespace lumavane::fuzz {

namespace {

// The JSON form of `message` read as a `Message`: written out, or why not.
// The check of wire types alone must agree with it.
template <class Message>
std::string json_text(std::string_view message) {
  const auto& type = Message::default_instance();
  auto form = kube::pb::json_form(message, type);
  if (form.ok() != kube::pb::check_wire_types(message, type).ok()) std::abort();
  return form ? json::write(*form) : form.error().text();
}

// The row of a pod message, written out, so every field the row reads is
// read; then the JSON forms of the other kinds read from the same bytes.
std::string row_text(std::string_view message) {
  std::string text;
  kube::pb::Pod pod;
  if (auto read = kube::pb::read_message(message, pod)) {
    text = json::write(json::encode(cluster::summary::convertPodToSummary(pod, {})));
  } else {
    text = read.error().text();
  }
  for (const auto& form :
       {json_text<kube::pb::Deployment>(message), json_text<kube::pb::StatefulSet>(message),
        json_text<kube::pb::CronJob>(message), json_text<kube::pb::Node>(message), json_text<kube::pb::Event>(message),
        json_text<kube::pb::NetworkPolicy>(message), json_text<kube::pb::ConfigMap>(message)}) {
    text += "\n" + form;
  }
  return text;
}

struct ListReading {
  bool ok = false;
  std::vector<std::string> rows;
  std::string continue_token;
};

ListReading read_list(std::string_view input, std::size_t piece) {
  ListReading out;
  kube::pb::ListReader reader([&](std::string_view item) { out.rows.push_back(row_text(item)); }, 1 << 20);
  Status status;
  for (std::size_t at = 0; at < input.size() && status; at += piece) status = reader.write(input.substr(at, piece));
  if (status) status = reader.finish();
  out.ok = status.ok();
  out.continue_token = reader.continue_token();
  return out;
}

void read_watch(std::string_view input) {
  kube::pb::FrameReader frames(1 << 20);
  frames.feed(input);
  for (;;) {
    auto frame = frames.next();
    if (!frame || !*frame) return;
    auto decoded = kube::pb::decode_watch_frame(**frame);
    if (!decoded) continue;
    auto event = kube::watch_event_from_frame(std::move(*decoded));
    if (event && event->kind == "Pod") (void)row_text(event->protobuf);
  }
}

}  // namespace

std::optional<std::string> check_protobuf_decoding(std::string_view input) {
  const std::size_t piece = input.empty() ? 1 : 1 + static_cast<unsigned char>(input.back()) % 13;
  const auto whole = read_list(input, input.size() + 1);
  const auto pieces = read_list(input, piece);
  // A failure may come before the last items in pieces, never a different reading.
  if (whole.ok != pieces.ok) return "the list reads differently in pieces of " + std::to_string(piece);
  if (whole.ok && (whole.rows != pieces.rows || whole.continue_token != pieces.continue_token)) {
    return "the list's items differ in pieces of " + std::to_string(piece);
  }
  read_watch(input);
  if (auto envelope = kube::pb::open_envelope(input)) (void)row_text(envelope->raw);
  return std::nullopt;
}

}  // namespace lumavane::fuzz
