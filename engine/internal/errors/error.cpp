#include "errors/error.hpp"

namespace lumavane {

Error::Error(std::string message) : node_(std::make_shared<Node>(Node{std::move(message), {}, {}, {}})) {}

Error Error::from_code(std::error_code code, std::string message) {
  return Error(std::make_shared<Node>(Node{std::move(message), {}, code, {}}));
}

Error Error::wrap(Error cause, std::string message) {
  return Error(std::make_shared<Node>(Node{std::move(message), std::move(cause.node_), {}, {}}));
}

std::string Error::text() const {
  std::string own = node_->message;
  if (own.empty() && node_->code) own = node_->code.message();
  if (!node_->cause) return own;
  std::string below = Error(node_->cause).text();
  if (own.empty()) return below;
  if (below.empty()) return own;
  return own + ": " + below;
}

bool Error::is(std::error_code code) const {
  for (const Node* n = node_.get(); n; n = n->cause.get()) {
    if (n->code == code) return true;
  }
  return false;
}

std::string exception_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace lumavane
