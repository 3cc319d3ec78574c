#pragma once
// One fetch of a credential that many requests wait for. The request that
// starts the fetch runs it under its own deadline; the others wait under
// theirs. A fetch that ended because its starter gave up is "abandoned", so a
// waiter that still has time starts a new one instead of failing with the
// starter's deadline.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

class CredentialFlight {
 public:
  struct Outcome {
    Result<Credential> result;
    bool abandoned = false;
  };

  // Records the outcome and wakes every waiter; later calls do nothing.
  void finish(Outcome outcome);

  // The outcome once the fetch ends, or none when `ctx` ends first (or the
  // caller's own cancellation is requested). Waiters may run on any executor.
  boost::asio::awaitable<std::optional<Outcome>> async_wait(CallContext ctx);

 private:
  std::mutex mu_;
  std::optional<Outcome> outcome_;
  std::uint64_t next_waiter_ = 0;
  std::map<std::uint64_t, std::function<void()>> waiters_;
};

}  // namespace lumavane::kube
