#pragma once
// TLS for connections to one API server: an OpenSSL context built once per
// client identity from the configured material, and the per-connection names
// (SNI and the name the server certificate must carry).

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/ssl/context.hpp>

#include "errors/result.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

// A client context trusting `tls.ca_pem` (the system roots when empty),
// verifying the server unless `tls.insecure_skip_verify`, and presenting the
// given client certificate chain and key when both are set. Keys may be RSA,
// ECDSA or Ed25519 in PKCS#1, PKCS#8 or SEC1 PEM; encrypted keys are refused
// rather than prompting for a passphrase. Error texts never carry key material.
Result<std::shared_ptr<boost::asio::ssl::context>> make_tls_context(const TlsMaterial& tls,
                                                                    std::string_view client_cert_pem,
                                                                    std::string_view client_key_pem);

// Prepares one connection: the name checked against the server certificate is
// `tls.server_name`, else `host`; SNI carries that name unless it is an IP
// address (which SNI cannot hold).
Status prepare_tls_session(SSL* ssl, std::string_view host, const TlsMaterial& tls);

// Why the last handshake on `ssl` failed verification, or "" when it did not.
std::string verify_failure_text(const SSL* ssl);

}  // namespace lumavane::kube
