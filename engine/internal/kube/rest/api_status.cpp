#include "kube/rest/api_status.hpp"

#include <boost/json/parse.hpp>

#include "calls/call_context.hpp"
#include "json/decode.hpp"
#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/meta.pb.h"

namespace lumavane::kube {

namespace {

struct StatusCauseRecord {
  std::string reason;
  std::string message;
  std::string field;
  template <class V>
  static void members(V& v, StatusCauseRecord& r) {
    v("reason", r.reason);
    v("message", r.message);
    v("field", r.field);
  }
};

struct StatusDetailsRecord {
  std::string name;
  std::string group;
  std::string kind;
  std::vector<StatusCauseRecord> causes;
  int retryAfterSeconds = 0;
  template <class V>
  static void members(V& v, StatusDetailsRecord& r) {
    v("name", r.name);
    v("group", r.group);
    v("kind", r.kind);
    v("causes", r.causes);
    v("retryAfterSeconds", r.retryAfterSeconds);
  }
};

struct StatusRecord {
  std::string kind;
  std::string status;
  std::string message;
  std::string reason;
  std::optional<StatusDetailsRecord> details;
  int code = 0;
  template <class V>
  static void members(V& v, StatusRecord& r) {
    v("kind", r.kind);
    v("status", r.status);
    v("message", r.message);
    v("reason", r.reason);
    v("details", r.details);
    v("code", r.code);
  }
};

struct Generic {
  const char* reason;
  const char* message;
};

Generic generic_for(unsigned code) {
  switch (code) {
    case 400:
      return {"BadRequest", "the server rejected our request for an unknown reason"};
    case 401:
      return {"Unauthorized", "the server has asked for the client to provide credentials"};
    case 403:
      return {"Forbidden", "the server does not allow access to the requested resource"};
    case 404:
      return {"NotFound", "the server could not find the requested resource"};
    case 405:
      return {"MethodNotAllowed", "the server does not allow this method on the requested resource"};
    case 406:
      return {"NotAcceptable", "the server was unable to respond with a content type that the client supports"};
    case 409:
      return {"Conflict", "the server reported a conflict"};
    case 410:
      return {"Gone", "the server no longer has the requested resource"};
    case 413:
      return {"RequestEntityTooLarge", "the server rejected the request because it is too large"};
    case 415:
      return {"UnsupportedMediaType", "the server does not support the media type of the request"};
    case 422:
      return {"Invalid", "the server rejected our request due to an error in our request"};
    case 429:
      return {"TooManyRequests", "the server has received too many requests and has asked us to try again later"};
    case 500:
      return {"InternalError", "an error on the server has prevented the request from succeeding"};
    case 503:
      return {"ServiceUnavailable", "the server is currently unable to handle the request"};
    case 504:
      return {
          "Timeout",
          "the server was unable to return a response in the time allotted, but may still be processing the request"};
    default:
      return {"", nullptr};
  }
}

// A short, printable first line of a body that is not a Status, to say what
// a proxy or a misconfigured server answered.
std::string body_excerpt(std::string_view body) {
  auto end = body.find_first_of("\r\n");
  std::string_view line = body.substr(0, end);
  if (line.size() > 200) line = line.substr(0, 200);
  for (unsigned char c : line) {
    if (c < 0x20 || c == 0x7f) return {};
  }
  return std::string(line);
}

// A request that accepts protobuf gets its failure as a protobuf Status.
std::optional<StatusRecord> decode_protobuf_status(std::string_view body) {
  auto envelope = pb::open_envelope(body);
  if (!envelope || envelope->kind != "Status") return std::nullopt;
  pb::ErrorStatus status;
  if (!status.ParseFromArray(envelope->raw.data(), static_cast<int>(envelope->raw.size()))) return std::nullopt;
  StatusRecord rec{"Status", status.status(), status.message(), status.reason(), std::nullopt, status.code()};
  if (status.has_details()) {
    const auto& d = status.details();
    StatusDetailsRecord details{d.name(), d.group(), d.kind(), {}, d.retryafterseconds()};
    for (const auto& c : d.causes()) details.causes.push_back({c.reason(), c.message(), c.field()});
    rec.details = std::move(details);
  }
  return rec;
}

// The body as a Status object, or none when it is not one.
std::optional<StatusRecord> decode_status(std::string_view body) {
  if (body.starts_with(pb::kEnvelopeMagic)) return decode_protobuf_status(body);
  if (body.empty() || body.front() != '{') return std::nullopt;
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec);
  if (ec) return std::nullopt;
  auto rec = json::decode<StatusRecord>(value);
  if (!rec || rec->kind != "Status") return std::nullopt;
  return std::move(*rec);
}

}  // namespace

bool is_status_body(std::string_view body) { return decode_status(body).has_value(); }

Error api_error(unsigned http_status, std::string_view body) {
  ApiStatus st;
  st.code = static_cast<int>(http_status);
  bool decoded = false;
  if (auto rec = decode_status(body)) {
    decoded = true;
    if (rec->code != 0) st.code = rec->code;
    st.reason = rec->reason;
    st.message = rec->message;
    if (rec->details) {
      st.name = rec->details->name;
      st.group = rec->details->group;
      st.kind = rec->details->kind;
      st.retry_after_seconds = rec->details->retryAfterSeconds;
      for (auto& c : rec->details->causes) st.causes.push_back(StatusCause{c.reason, c.message, c.field});
    }
  }
  auto generic = generic_for(static_cast<unsigned>(st.code));
  if (st.reason.empty()) st.reason = generic.reason;
  if (st.message.empty()) {
    if (generic.message) {
      st.message = generic.message;
    } else {
      st.message = "the server responded with the status code " + std::to_string(st.code) +
                   " but did not return more information";
    }
    if (!decoded && (st.code >= 500 || generic.message == nullptr)) {
      if (auto excerpt = body_excerpt(body); !excerpt.empty()) st.message += " (" + excerpt + ")";
    }
  }
  std::string text = st.message;
  return Error::with_detail(std::move(st), std::move(text));
}

const ApiStatus* api_status_of(const Error& e) { return e.find<ApiStatus>(); }

namespace {

bool known_reason(std::string_view r) {
  static constexpr std::string_view known[] = {"Unauthorized",
                                               "Forbidden",
                                               "NotFound",
                                               "AlreadyExists",
                                               "Conflict",
                                               "Gone",
                                               "Invalid",
                                               "ServerTimeout",
                                               "StoreReadError",
                                               "Timeout",
                                               "TooManyRequests",
                                               "BadRequest",
                                               "MethodNotAllowed",
                                               "NotAcceptable",
                                               "RequestEntityTooLarge",
                                               "UnsupportedMediaType",
                                               "InternalError",
                                               "Expired",
                                               "ServiceUnavailable"};
  for (auto k : known) {
    if (k == r) return true;
  }
  return false;
}

// The server's reason decides; a reason this client does not know leaves it
// to the code.
bool reason_or_code(const Error& e, std::string_view reason, int code) {
  const ApiStatus* st = api_status_of(e);
  if (!st) return false;
  if (st->reason == reason) return true;
  return !known_reason(st->reason) && st->code == code;
}

}  // namespace

bool is_not_found(const Error& e) { return reason_or_code(e, "NotFound", 404); }
bool is_forbidden(const Error& e) { return reason_or_code(e, "Forbidden", 403); }
bool is_unauthorized(const Error& e) { return reason_or_code(e, "Unauthorized", 401); }
bool is_conflict(const Error& e) { return reason_or_code(e, "Conflict", 409); }
bool is_already_exists(const Error& e) {
  const ApiStatus* st = api_status_of(e);
  return st && st->reason == "AlreadyExists";
}
bool is_timeout(const Error& e) { return reason_or_code(e, "Timeout", 504) || reason_or_code(e, "ServerTimeout", 504); }
bool is_invalid(const Error& e) { return reason_or_code(e, "Invalid", 422); }
bool is_expired(const Error& e) { return reason_or_code(e, "Expired", 410) || reason_or_code(e, "Gone", 410); }
bool is_deadline_exceeded(const Error& e) { return e.is(make_error_code(CallErrc::deadline_exceeded)); }

}  // namespace lumavane::kube
