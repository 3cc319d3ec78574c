#include "domain/shared/errors.hpp"

namespace lumavane::shared {

Error NewError(ErrorKind kind, std::string message, std::optional<Error> cause) {
  return Error::with_detail(DomainError(std::move(kind)), std::move(message), std::move(cause));
}

Error Validation(std::string message) { return NewError(kind::invalid, std::move(message)); }

const ErrorKind* KindOf(const Error& e) {
  const auto* d = e.find<DomainError>();
  return d ? &d->kind : nullptr;
}

}  // namespace lumavane::shared
