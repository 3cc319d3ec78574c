#pragma once
// The operations modules' typed failures: a kind on a level of the error
// chain. The chain already gives the text rule (the message, the cause's text
// when the message is empty, or "message: cause") and lets callers look
// through it for deadlines and API statuses.

#include <optional>
#include <string>

#include "errors/error.hpp"

namespace lumavane::shared {

// The class of a failure. Compared exactly; a text outside the kinds below is
// kept and mapped to a method's fallback code.
using ErrorKind = std::string;

namespace kind {
inline constexpr const char* invalid = "invalid";
inline constexpr const char* not_found = "not_found";
inline constexpr const char* unauthorized = "unauthorized";
inline constexpr const char* forbidden = "forbidden";
inline constexpr const char* conflict = "conflict";
inline constexpr const char* timeout = "timeout";
inline constexpr const char* unavailable = "unavailable";
inline constexpr const char* internal = "internal";
}  // namespace kind

// The detail that makes a level of an error chain a domain error.
struct DomainError : ErrorDetail {
  explicit DomainError(ErrorKind k) : kind(std::move(k)) {}
  ErrorKind kind;
};

// A domain error of `kind` with `message`, above `cause` when one is given.
Error NewError(ErrorKind kind, std::string message, std::optional<Error> cause = std::nullopt);

// A failure of kind "invalid".
Error Validation(std::string message);

// The kind of the first domain error in the chain, from the top down.
const ErrorKind* KindOf(const Error& e);

}  // namespace lumavane::shared
