#pragma once
// An object of the API server's protobuf encoding written as the JSON the
// server writes for the same object, so one JSON reader of a kind serves
// both encodings. The message type declares only the fields its readers
// use, under their JSON names; the rest is skipped unread. Written straight
// from the bytes, by the type's descriptor (kube_types.hpp).
//
// Kubernetes' own types take their JSON forms: Time and MicroTime an RFC 3339
// text (null for the zero time), Quantity its text, IntOrString a number or a
// text, bytes base64. An embedded field (a Go struct inlined into its
// holder's JSON) has its members written into the object that holds it.

#include <string_view>

#include <google/protobuf/message_lite.h>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include "errors/result.hpp"

namespace lumavane::kube::pb {

// `bytes` as an object of `type`'s message type. Fails on bytes that are
// not the wire format, and where a declared field arrived with another wire
// type than its declaration: its value would otherwise be missing.
Result<boost::json::value> json_form(std::string_view bytes, const google::protobuf::MessageLite& type,
                                     boost::json::storage_ptr sp = {});

// The same check of the wire types alone.
Status check_wire_types(std::string_view bytes, const google::protobuf::MessageLite& type);

// `bytes` checked as above, then parsed into `into` (cleared first).
Status read_message(std::string_view bytes, google::protobuf::MessageLite& into);

}  // namespace lumavane::kube::pb
