#pragma once
// Why a request did not get an answer from the API server. Deadlines and
// cancellations are not here: they carry the call context's own codes, so a
// caller can tell "the server could not be reached" from "we gave up waiting".

#include <system_error>

#include "errors/error.hpp"

namespace lumavane::kube {

enum class TransportErrc {
  // No connection could be opened: name resolution, TCP connect or the proxy's
  // CONNECT failed.
  connect_failed = 1,
  // TCP was connected but the TLS handshake failed (untrusted or mismatched
  // server certificate, rejected client certificate, protocol mismatch).
  tls_failed,
  // An open connection broke while the request was sent or its answer read.
  connection_lost,
  // The server's answer was not valid HTTP/1.1.
  protocol_error,
  // The answer's body was larger than the caller allowed.
  body_too_large,
  // The transport configuration cannot be used (contradictory credentials,
  // unusable TLS material, unsupported proxy); found when the client is built.
  invalid_config,
  // The server sent nothing within the transport's own limit: no answer to a
  // stream's request, or no bytes of a body that should bring some.
  no_answer,
};

const std::error_category& transport_category();
std::error_code make_error_code(TransportErrc e);

}  // namespace lumavane::kube

template <>
struct std::is_error_code_enum<lumavane::kube::TransportErrc> : std::true_type {};

namespace lumavane::kube {

// True when the server could not be reached, the connection broke or
// brought nothing: the
// errors a user fixes by looking at the network, the address or the
// certificates, as opposed to an answer of the server or a deadline.
bool is_connection_failure(const Error& e);

}  // namespace lumavane::kube
