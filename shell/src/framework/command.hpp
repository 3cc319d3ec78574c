#pragma once
// A command call from the page: its name, its named arguments, and the
// responder that answers it once (from any thread).

#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <string>

namespace lumavane::framework {

class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(boost::json::value value) = 0;
  // The same with the value already written: `json_text` is one compact JSON
  // value, passed into the answer where it lies (see json_within).
  virtual void resolve_json(std::string json_text) = 0;
  // The page's promise rejects with `value` itself (the interface expects texts).
  virtual void reject(boost::json::value value) = 0;
};

struct Invocation {
  std::string command;
  boost::json::object args;
  std::shared_ptr<Responder> responder;
};

// Returns whether it handled the command; the framework answers unhandled
// names with its own command-not-found rejection.
class AppHandle;
using CommandHandler = std::function<bool(Invocation&, AppHandle&)>;

// The framework's own rejection texts.
std::string command_not_found_text(const std::string& command);
std::string invalid_args_text(const std::string& command, const std::string& key, const std::string& why);

}  // namespace lumavane::framework
