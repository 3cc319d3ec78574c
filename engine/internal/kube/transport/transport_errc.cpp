#include "kube/transport/transport_errc.hpp"

#include <string>

namespace lumavane::kube {

namespace {

class TransportCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "kube.transport"; }
  std::string message(int ev) const override {
    switch (static_cast<TransportErrc>(ev)) {
      case TransportErrc::connect_failed:
        return "connection failed";
      case TransportErrc::tls_failed:
        return "tls handshake failed";
      case TransportErrc::connection_lost:
        return "connection lost";
      case TransportErrc::protocol_error:
        return "malformed HTTP response";
      case TransportErrc::body_too_large:
        return "response body too large";
      case TransportErrc::invalid_config:
        return "invalid transport configuration";
      case TransportErrc::no_answer:
        return "no answer";
    }
    return "unknown transport error";
  }
};

}  // namespace

const std::error_category& transport_category() {
  static const TransportCategory category;
  return category;
}

std::error_code make_error_code(TransportErrc e) { return {static_cast<int>(e), transport_category()}; }

bool is_connection_failure(const Error& e) {
  return e.is(TransportErrc::connect_failed) || e.is(TransportErrc::tls_failed) ||
         e.is(TransportErrc::connection_lost) || e.is(TransportErrc::no_answer);
}

}  // namespace lumavane::kube
