#include "protobuf_check.hpp"

#include <array>
#include <vector>

#include "cluster/summary/pod_summary.hpp"
#include "json/write.hpp"
#include "kube/protobuf/apps.pb.h"
#include "kube/protobuf/batch.pb.h"
#include "kube/protobuf/core.pb.h"
#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/json_form.hpp"
#include "kube/protobuf/list_reader.hpp"
#include "kube/protobuf/networking.pb.h"
#include "kube/protobuf/rbac.pb.h"
#include "kube/protobuf/storage.pb.h"
#include "kube/protobuf/watch_frames.hpp"
#include "kube/rest/watch_stream.hpp"

namespace lumavane::fuzz {

namespace {

using kube::ResourcePath;
namespace pb = kube::pb;

// A message's text as the engine makes it, or why the message is none.
using ObjectText = std::optional<std::string> (*)(std::string_view message, std::string& text);

// The JSON form of `message` read as a `Message`, written out, or why not.
// The check of wire types alone must agree with it, and a message it reads
// must parse as well.
template <class Message>
std::optional<std::string> json_text(std::string_view message, std::string& text) {
  const auto& type = Message::default_instance();
  auto form = pb::json_form(message, type);
  if (form.ok() != pb::check_wire_types(message, type).ok()) {
    return "the wire type check and the JSON form of a " + type.GetTypeName() + " disagree";
  }
  if (form) {
    Message parsed;
    if (auto read = pb::read_message(message, parsed); !read) {
      return "a " + type.GetTypeName() + " with a JSON form does not parse: " + read.error().text();
    }
  }
  text = form ? json::write(*form) : form.error().text();
  return std::nullopt;
}

// A pod as its list makes it: read into the message and made a row; its
// JSON form (a watch event's, a list's read again) besides.
std::optional<std::string> pod_text(std::string_view message, std::string& text) {
  pb::Pod pod;
  if (auto read = pb::read_message(message, pod)) {
    text = json::write(json::encode(cluster::summary::convertPodToSummary(pod, {})));
  } else {
    text = read.error().text();
  }
  std::string form;
  auto violation = json_text<pb::Pod>(message, form);
  text += "\n" + form;
  return violation;
}

struct KindCheck {
  ProtobufKind kind;
  ObjectText text;
};

const std::array<KindCheck, 22>& kinds() {
  static const std::array<KindCheck, 22> all{{
      {{"pods", ResourcePath::core("pods"), true}, pod_text},
      {{"deployments", ResourcePath::of("apps", "v1", "deployments"), true}, json_text<pb::Deployment>},
      {{"replicasets", ResourcePath::of("apps", "v1", "replicasets"), true}, json_text<pb::ReplicaSet>},
      {{"statefulsets", ResourcePath::of("apps", "v1", "statefulsets"), true}, json_text<pb::StatefulSet>},
      {{"daemonsets", ResourcePath::of("apps", "v1", "daemonsets"), true}, json_text<pb::DaemonSet>},
      {{"jobs", ResourcePath::of("batch", "v1", "jobs"), true}, json_text<pb::Job>},
      {{"cronjobs", ResourcePath::of("batch", "v1", "cronjobs"), true}, json_text<pb::CronJob>},
      {{"events", ResourcePath::core("events"), true}, json_text<pb::Event>},
      {{"services", ResourcePath::core("services"), true}, json_text<pb::Service>},
      {{"endpoints", ResourcePath::core("endpoints"), true}, json_text<pb::Endpoints>},
      {{"configmaps", ResourcePath::core("configmaps"), true}, json_text<pb::ConfigMap>},
      {{"serviceaccounts", ResourcePath::core("serviceaccounts"), true}, json_text<pb::ServiceAccount>},
      {{"ingresses", ResourcePath::of("networking.k8s.io", "v1", "ingresses"), true}, json_text<pb::Ingress>},
      {{"networkpolicies", ResourcePath::of("networking.k8s.io", "v1", "networkpolicies"), true},
       json_text<pb::NetworkPolicy>},
      {{"roles", ResourcePath::of("rbac.authorization.k8s.io", "v1", "roles"), true}, json_text<pb::Role>},
      {{"rolebindings", ResourcePath::of("rbac.authorization.k8s.io", "v1", "rolebindings"), true},
       json_text<pb::RoleBinding>},
      {{"clusterroles", ResourcePath::of("rbac.authorization.k8s.io", "v1", "clusterroles"), false},
       json_text<pb::ClusterRole>},
      {{"clusterrolebindings", ResourcePath::of("rbac.authorization.k8s.io", "v1", "clusterrolebindings"), false},
       json_text<pb::ClusterRoleBinding>},
      {{"nodes", ResourcePath::core("nodes"), false}, json_text<pb::Node>},
      {{"namespaces", ResourcePath::core("namespaces"), false}, json_text<pb::Namespace>},
      {{"persistentvolumes", ResourcePath::core("persistentvolumes"), false}, json_text<pb::PersistentVolume>},
      {{"storageclasses", ResourcePath::of("storage.k8s.io", "v1", "storageclasses"), false},
       json_text<pb::StorageClass>},
  }};
  return all;
}

struct ListReading {
  bool ok = false;
  std::vector<std::string> texts;
  std::string continue_token;
  std::optional<std::string> violation;
};

ListReading read_list(std::string_view input, std::size_t piece, ObjectText text_of) {
  ListReading out;
  pb::ListReader reader(
      [&](std::string_view item) {
        std::string text;
        if (auto violation = text_of(item, text); violation && !out.violation) out.violation = violation;
        out.texts.push_back(std::move(text));
      },
      1 << 20);
  Status status;
  for (std::size_t at = 0; at < input.size() && status; at += piece) status = reader.write(input.substr(at, piece));
  if (status) status = reader.finish();
  out.ok = status.ok();
  out.continue_token = reader.continue_token();
  return out;
}

std::optional<std::string> read_watch(std::string_view input, ObjectText text_of) {
  pb::FrameReader frames(1 << 20);
  frames.feed(input);
  for (;;) {
    auto frame = frames.next();
    if (!frame || !*frame) return std::nullopt;
    auto decoded = pb::decode_watch_frame(**frame);
    if (!decoded) continue;
    auto event = kube::watch_event_from_frame(std::move(*decoded));
    if (!event || event->object.is_object()) continue;
    std::string text;
    if (auto violation = text_of(event->protobuf, text)) return violation;
  }
}

}  // namespace

std::span<const ProtobufKind> protobuf_kinds() {
  static const std::vector<ProtobufKind> all = [] {
    std::vector<ProtobufKind> out;
    for (const auto& k : kinds()) out.push_back(k.kind);
    return out;
  }();
  return all;
}

std::optional<std::string> check_protobuf_decoding(std::string_view kind, std::string_view input) {
  const KindCheck* check = nullptr;
  for (const auto& k : kinds()) {
    if (k.kind.name == kind) check = &k;
  }
  if (!check) return "no kind \"" + std::string(kind) + "\" is read in protobuf";
  const std::size_t piece = input.empty() ? 1 : 1 + static_cast<unsigned char>(input.back()) % 13;
  const auto whole = read_list(input, input.size() + 1, check->text);
  const auto pieces = read_list(input, piece, check->text);
  if (whole.violation) return whole.violation;
  // A failure may come before the last items in pieces, never a different reading.
  if (whole.ok != pieces.ok) return "the list reads differently in pieces of " + std::to_string(piece);
  if (whole.ok && (whole.texts != pieces.texts || whole.continue_token != pieces.continue_token)) {
    return "the list's items differ in pieces of " + std::to_string(piece);
  }
  if (auto violation = read_watch(input, check->text)) return violation;
  if (auto envelope = pb::open_envelope(input)) {
    std::string text;
    if (auto violation = check->text(envelope->raw, text)) return violation;
  }
  return std::nullopt;
}

}  // namespace lumavane::fuzz
