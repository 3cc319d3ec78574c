#pragma once
// The API server's failure answers: a `Status` object (or a bare HTTP status
// when the body is not one) becomes an error whose text is the server's
// message and which carries code, reason and message as a detail. Callers
// test errors with the predicates below, never by their text.

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.hpp"

namespace lumavane::kube {

struct StatusCause {
  std::string reason;  // the cause's "reason" (e.g. FieldValueInvalid)
  std::string message;
  std::string field;
};

struct ApiStatus : ErrorDetail {
  int code = 0;         // HTTP status code of the answer
  std::string reason;   // e.g. "NotFound", "AlreadyExists"; derived from the code when the server gave none
  std::string message;  // the server's text, or a generic text for the code
  // From "details": the object the failure is about.
  std::string name;
  std::string group;
  std::string kind;
  std::vector<StatusCause> causes;
  int retry_after_seconds = 0;
};

// The error for a failure answer with HTTP status `http_status` and `body`.
// Plain function over bytes: a body that is not a Status gives the generic
// reason and message of the code.
Error api_error(unsigned http_status, std::string_view body);
// True when `body` is a Status object: the API server's own answer, not
// that of something it proxied to.
bool is_status_body(std::string_view body);

// The ApiStatus an error carries anywhere in its chain, or null.
const ApiStatus* api_status_of(const Error& e);

bool is_not_found(const Error& e);
bool is_forbidden(const Error& e);
bool is_unauthorized(const Error& e);
// A write refused because the object changed (reason "Conflict"); an object
// that already exists is is_already_exists, though both come with 409.
bool is_conflict(const Error& e);
bool is_already_exists(const Error& e);
// The server gave up in time ("Timeout", "ServerTimeout", 504); the caller's
// own deadline is is_deadline_exceeded.
bool is_timeout(const Error& e);
bool is_invalid(const Error& e);
// A resource version the server no longer serves ("Expired", "Gone", 410):
// a watch must start without it.
bool is_expired(const Error& e);
// The caller's deadline passed (and not a cancellation).
bool is_deadline_exceeded(const Error& e);

}  // namespace lumavane::kube
