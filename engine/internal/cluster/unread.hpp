#pragma once
// Reading the failure of one request of an answer made of several: whether
// the API server answered it, and the part it leaves unread.

#include <string>

#include "cluster/summary/unread.hpp"
#include "errors/error.hpp"

namespace lumavane::cluster {

// The API server answered with a failure status (a refusal, say), so it can
// be reached; false for a transport failure or a deadline.
bool server_answered(const Error& e);

// `name` left unread by `e`: the code an error reply of `e` would carry
// (K8S_FORBIDDEN, TIMEOUT, ...) and the server's message, else the error's text.
summary::UnreadPart unread_part(std::string name, const Error& e);

// `name` left unread by a server that was reached but did not answer that
// part within the read's limit: "TIMEOUT", "<name> not read within the limit".
summary::UnreadPart over_limit_part(std::string name);

}  // namespace lumavane::cluster
