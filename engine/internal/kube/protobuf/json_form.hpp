#pragma once
// A message read off the API server's protobuf encoding, written as the JSON
// the server writes for the same object, so one JSON reader of a kind serves
// both encodings. The message declares only the fields its readers use, under
// their JSON names; the rest was skipped by the parser.
//
// Kubernetes' own types take their JSON forms: Time and MicroTime an RFC 3339
// text (null for the zero time), Quantity its text, IntOrString a number or a
// text, bytes base64. A field marked `embedded` has its members written into
// the object that holds it.

#include <string_view>

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include "errors/result.hpp"

namespace google::protobuf {
class Message;
}

namespace lumavane::kube::pb {

// Fails where a declared field arrived with another wire type than its
// declaration (the parser keeps it aside as an unknown field): the field's
// value would otherwise be silently missing.
Result<boost::json::value> json_form(const google::protobuf::Message& message, boost::json::storage_ptr sp = {});

// The same check alone, for messages read directly.
Status check_wire_types(const google::protobuf::Message& message);

// `bytes` parsed into `into` (cleared first) and checked as above.
Status read_message(std::string_view bytes, google::protobuf::Message& into);

}  // namespace lumavane::kube::pb
