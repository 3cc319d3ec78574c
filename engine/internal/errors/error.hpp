#pragma once
// An error is a chain: each level adds a message (the action that failed) to
// the cause below it, and may carry a typed detail (an API status, a domain
// kind) that callers look for anywhere in the chain.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace lumavane {

// Base of typed details attached to one level of an error chain.
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  // A plain error with a message and nothing below it.
  explicit Error(std::string message);
  // An error for a system or library code; the text is the code's message
  // unless a message is given.
  static Error from_code(std::error_code code, std::string message = {});
  // Adds a level above `cause`: the text reads "message: cause".
  static Error wrap(Error cause, std::string message);
  // A level with a typed detail, optional message and optional cause.
  template <class D>
  static Error with_detail(D detail, std::string message, std::optional<Error> cause = std::nullopt) {
    auto node = std::make_shared<Node>();
    node->message = std::move(message);
    if (cause) node->cause = cause->node_;
    node->detail = std::make_shared<D>(std::move(detail));
    return Error(std::move(node));
  }

  // The whole text: the message, or the cause's text when the message is
  // empty, or both joined by ": ".
  std::string text() const;
  // This level's own message (may be empty).
  const std::string& message() const { return node_->message; }
  std::optional<Error> cause() const {
    if (!node_->cause) return std::nullopt;
    return Error(node_->cause);
  }
  // This level's code (empty for plain errors).
  std::error_code code() const { return node_->code; }

  // True when this level or any level below carries `code`.
  bool is(std::error_code code) const;
  bool is(std::errc code) const { return is(std::make_error_code(code)); }

  // The first detail of type D from the top of the chain down.
  template <class D>
  const D* find() const {
    for (const Node* n = node_.get(); n; n = n->cause.get()) {
      if (auto* d = dynamic_cast<const D*>(n->detail.get())) return d;
    }
    return nullptr;
  }
  // The detail of this level only.
  template <class D>
  const D* detail() const {
    return dynamic_cast<const D*>(node_->detail.get());
  }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
    std::error_code code;
    std::shared_ptr<const ErrorDetail> detail;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// What a caught exception says: its what(), or that it is of no standard type.
std::string exception_text(std::exception_ptr failure);

}  // namespace lumavane
