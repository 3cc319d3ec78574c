#pragma once
// What the contexts service needs from outside: a repository of contexts
// and, optionally, someone to tell about a successful switch.

#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "domain/contexts/types.hpp"
#include "errors/result.hpp"

namespace lumavane::application::contexts {

namespace domain = lumavane::domain::contexts;

class Repository {
 public:
  virtual ~Repository() = default;
  virtual boost::asio::awaitable<Result<domain::ListResult>> async_List(CallContext ctx) = 0;
  virtual boost::asio::awaitable<Result<domain::NamespaceList>> async_ListNamespaces(CallContext ctx,
                                                                                     std::string contextName) = 0;
  virtual boost::asio::awaitable<Result<domain::SwitchResult>> async_Switch(CallContext ctx,
                                                                            std::string contextName) = 0;
};

class SwitchObserver {
 public:
  virtual ~SwitchObserver() = default;
  // Called on the switching request's task, after the switch succeeded.
  virtual void Switched(const CallContext& ctx, const std::string& contextName) = 0;
};

// A plain function serving as a SwitchObserver.
class ObserverFunc : public SwitchObserver {
 public:
  using Fn = std::function<void(const CallContext&, const std::string&)>;
  explicit ObserverFunc(Fn fn) : fn_(std::move(fn)) {}
  void Switched(const CallContext& ctx, const std::string& contextName) override { fn_(ctx, contextName); }

 private:
  Fn fn_;
};

}  // namespace lumavane::application::contexts
