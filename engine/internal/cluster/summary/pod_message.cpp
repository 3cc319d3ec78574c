/*
 * Copies a Kubernetes Pod from JSON into the protobuf message that the row builders read.
 * pod_message_from_json walks metadata, spec and status in turn and hands containers and their
 * statuses to helpers, which append to the message in list order. Lookups go through the field
 * helpers and lists through each, so an absent part simply adds nothing. Presence matters as much
 * as content: readers test the has_ accessors, and calling a mutable_ accessor is enough to make a
 * submessage present, so those calls sit behind checks wherever absence has a meaning.
 */
#include "cluster/summary/pod_message.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::summary {

namespace {

using namespace kube::pb;

// Out-of-range numbers stop at the nearest 32-bit limit, where a plain cast would change their
// value and perhaps their sign.
std::int32_t int32_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto i = int_at(v, path);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(i, INT32_MIN, INT32_MAX));
}

template <class Map>
void string_map(const bj::object* from, Map& into) {
  if (!from) return;
  for (const auto& [k, v] : *from) {
    // An entry whose value is not a string is dropped with its key; quantity_map below keeps the
    // key instead.
    if (const auto* s = v.if_string()) into[std::string(k)] = std::string(*s);
  }
}

template <class Map>
void quantity_map(const bj::object* from, Map& into) {
  if (!from) return;
  for (const auto& [k, v] : *from) {
    // Indexing creates the entry before the value is checked, so a key with a value that is not a
    // string stays in the map with its quantity text unset.
    auto& q = into[std::string(k)];
    if (const auto* s = v.if_string()) q.set_string(std::string(*s));
  }
}

template <class Each>
void each(const bj::array* list, Each fn) {
  // A null list, which is what an absent array gives, is treated like an empty one.
  if (!list) return;
  for (const auto& item : *list) fn(item);
}

template <class SetTime>
void optional_time(const bj::value& v, std::initializer_list<std::string_view> path, SetTime mutable_time) {
  // The target is passed as a callback because fetching it creates the time message; calling it
  // only after a successful read keeps an unreadable time absent.
  if (auto t = time_at(v, path)) {
    // Fractions are dropped downwards, also before 1970: half a second before the epoch becomes
    // -1, not 0.
    mutable_time()->set_seconds(std::chrono::floor<std::chrono::seconds>(t->time_since_epoch()).count());
  }
}

void container_from_json(const bj::value& c, Container& into) {
  into.set_name(string_at(c, {"name"}));
  into.set_image(string_at(c, {"image"}));
  each(array_at(c, {"ports"}), [&](const bj::value& p) {
    auto* port = into.add_ports();
    port->set_name(string_at(p, {"name"}));
    port->set_containerport(int32_at(p, {"containerPort"}));
    port->set_protocol(string_at(p, {"protocol"}));
  });
  each(array_at(c, {"env"}), [&](const bj::value& e) {
    auto* var = into.add_env();
    var->set_name(string_at(e, {"name"}));
    var->set_value(string_at(e, {"value"}));
    const auto* from = field(e, {"valueFrom"});
    // This leaves only the lambda: the variable already added keeps its name and value, and the
    // loop goes on with the next one.
    if (!from || !from->is_object()) return;
    // Marks the variable as having a source before its kind is known. A kind not handled below
    // therefore still has valueFrom present, and env_source in pod_summary.cpp shows it as
    // "DynamicRef".
    auto* source = var->mutable_valuefrom();
    if (object_at(*from, {"secretKeyRef"})) {
      auto* s = source->mutable_secretkeyref();
      // JSON holds the name directly beside the key, while the message nests it in a local object
      // reference.
      s->mutable_localobjectreference()->set_name(string_at(*from, {"secretKeyRef", "name"}));
      s->set_key(string_at(*from, {"secretKeyRef", "key"}));
    }
    if (object_at(*from, {"configMapKeyRef"})) {
      auto* s = source->mutable_configmapkeyref();
      s->mutable_localobjectreference()->set_name(string_at(*from, {"configMapKeyRef", "name"}));
      s->set_key(string_at(*from, {"configMapKeyRef", "key"}));
    }
    if (object_at(*from, {"fieldRef"})) {
      source->mutable_fieldref()->set_fieldpath(string_at(*from, {"fieldRef", "fieldPath"}));
    }
  });
  if (object_at(c, {"resources"})) {
    auto* r = into.mutable_resources();
    quantity_map(object_at(c, {"resources", "requests"}), *r->mutable_requests());
    quantity_map(object_at(c, {"resources", "limits"}), *r->mutable_limits());
  }
  each(array_at(c, {"volumeMounts"}), [&](const bj::value& m) {
    auto* mount = into.add_volumemounts();
    mount->set_name(string_at(m, {"name"}));
    mount->set_mountpath(string_at(m, {"mountPath"}));
    mount->set_readonly(bool_at(m, {"readOnly"}));
  });
}

void state_from_json(const bj::value& state, ContainerState& into) {
  // Only the presence of running is recorded, so an empty object is enough; its start time is not
  // copied.
  if (present(state, {"running"})) into.mutable_running();
  if (object_at(state, {"waiting"})) {
    auto* w = into.mutable_waiting();
    w->set_reason(string_at(state, {"waiting", "reason"}));
    w->set_message(string_at(state, {"waiting", "message"}));
  }
  if (object_at(state, {"terminated"})) {
    auto* t = into.mutable_terminated();
    t->set_exitcode(int32_at(state, {"terminated", "exitCode"}));
    t->set_reason(string_at(state, {"terminated", "reason"}));
    t->set_message(string_at(state, {"terminated", "message"}));
  }
}

void status_from_json(const bj::value& s, ContainerStatus& into) {
  into.set_name(string_at(s, {"name"}));
  into.set_image(string_at(s, {"image"}));
  into.set_ready(bool_at(s, {"ready"}));
  into.set_restartcount(int32_at(s, {"restartCount"}));
  // When state is absent, or holds none of the three known members, the row builders report the
  // container as "Unknown".
  if (const auto* state = field(s, {"state"})) state_from_json(*state, *into.mutable_state());
  if (const auto* last = field(s, {"lastState"})) state_from_json(*last, *into.mutable_laststate());
}

}  // namespace

// Fills the metadata in place and reads it below the object's "metadata" member, so callers pass
// the whole object, not its metadata.
void object_meta_from_json(const bj::value& object, ObjectMeta& into) {
  into.set_name(string_at(object, {"metadata", "name"}));
  into.set_namespace_(string_at(object, {"metadata", "namespace"}));
  into.set_uid(string_at(object, {"metadata", "uid"}));
  into.set_resourceversion(string_at(object, {"metadata", "resourceVersion"}));
  optional_time(object, {"metadata", "creationTimestamp"}, [&] { return into.mutable_creationtimestamp(); });
  // Any value that is not null marks the object as being deleted.
  if (present(object, {"metadata", "deletionTimestamp"})) {
    auto* t = into.mutable_deletiontimestamp();
    if (auto at = time_at(object, {"metadata", "deletionTimestamp"})) {
      t->set_seconds(std::chrono::floor<std::chrono::seconds>(at->time_since_epoch()).count());
    } else {
      // The zero has to be set explicitly: podDisplayStatus treats a time without seconds as unset
      // and would no longer show the pod as "Terminating".
      t->set_seconds(0);
    }
  }
  string_map(object_at(object, {"metadata", "labels"}), *into.mutable_labels());
  string_map(object_at(object, {"metadata", "annotations"}), *into.mutable_annotations());
  // The order is kept because the pod row names the first owner as its controller.
  each(array_at(object, {"metadata", "ownerReferences"}), [&](const bj::value& o) {
    auto* owner = into.add_ownerreferences();
    owner->set_kind(string_at(o, {"kind"}));
    owner->set_name(string_at(o, {"name"}));
  });
}

// Spec and status are created even when the JSON has neither, so an incomplete pod yields empty
// parts rather than an error.
Pod pod_message_from_json(const bj::value& pod) {
  Pod out;
  object_meta_from_json(pod, *out.mutable_metadata());
  auto* spec = out.mutable_spec();
  spec->set_nodename(string_at(pod, {"spec", "nodeName"}));
  each(array_at(pod, {"spec", "containers"}),
       [&](const bj::value& c) { container_from_json(c, *spec->add_containers()); });
  // Init containers go to their own list, which keeps them out of the container total in the
  // "ready/total" text.
  each(array_at(pod, {"spec", "initContainers"}),
       [&](const bj::value& c) { container_from_json(c, *spec->add_initcontainers()); });
  auto* status = out.mutable_status();
  status->set_phase(string_at(pod, {"status", "phase"}));
  status->set_podip(string_at(pod, {"status", "podIP"}));
  status->set_qosclass(string_at(pod, {"status", "qosClass"}));
  each(array_at(pod, {"status", "containerStatuses"}),
       [&](const bj::value& s) { status_from_json(s, *status->add_containerstatuses()); });
  // Kept apart from the ordinary statuses, since the pod row lists ephemeral containers without
  // counting them as ready or adding their restarts.
  each(array_at(pod, {"status", "ephemeralContainerStatuses"}),
       [&](const bj::value& s) { status_from_json(s, *status->add_ephemeralcontainerstatuses()); });
  each(array_at(pod, {"status", "conditions"}), [&](const bj::value& c) {
    auto* cond = status->add_conditions();
    cond->set_type(string_at(c, {"type"}));
    cond->set_status(string_at(c, {"status"}));
    cond->set_reason(string_at(c, {"reason"}));
    cond->set_message(string_at(c, {"message"}));
    optional_time(c, {"lastTransitionTime"}, [&] { return cond->mutable_lasttransitiontime(); });
  });
  return out;
}

}  // namespace lumavane::cluster::summary
