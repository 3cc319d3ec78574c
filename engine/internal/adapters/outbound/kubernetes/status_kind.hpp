#pragma once
// The API server's failure answers in the domain's kinds: one table for the
// operations modules' adapters and for the built-in methods' error codes.

#include "domain/shared/errors.hpp"
#include "errors/error.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::kubernetes {

// The kind of one failure answer; a status the table does not name counts as
// invalid when it is the client's (4xx), else as unavailable.
const char* kind_of_status(const kube::ApiStatus& s);

// The kind of the refusal that `e` carries anywhere in its chain: not found,
// unauthorized, forbidden or conflict (an object changed or already there),
// from a domain error of that kind or else from the API server's answer.
// Null for every other failure: an unreachable server, a time-out, a server
// error or a request the server could not take.
const char* refusal_kind(const Error& e);

}  // namespace lumavane::kubernetes
