#pragma once
// The per-client request rate limit: a token bucket that refills at `qps`
// tokens a second up to `burst`, shared by every request of the client.

#include <chrono>
#include <mutex>

#include "kube/transport/round_tripper.hpp"

namespace lumavane::kube {

// Pure bookkeeping; the caller passes the time in.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;
  // A full bucket; `burst` below 1 counts as 1.
  TokenBucket(double qps, int burst, Clock::time_point now);
  // Takes one token and returns how long its holder must wait before it may
  // go (zero when at once). Tokens may go negative: later callers queue behind.
  Clock::duration reserve(Clock::time_point now);
  // Returns a token taken by reserve() that was not used.
  void give_back();

 private:
  void refill(Clock::time_point now);
  double qps_;
  double burst_;
  double tokens_;
  Clock::time_point last_;
};

class RateLimitWrapper : public RoundTripper {
 public:
  RateLimitWrapper(RoundTripperPtr next, double qps, int burst);
  boost::asio::awaitable<Result<Reply>> async_round_trip(CallContext ctx, Request& req) override;

 private:
  RoundTripperPtr next_;
  std::mutex mu_;
  TokenBucket bucket_;
};

}  // namespace lumavane::kube
