// kubectl as the benchmark runs it: a `get -w` kept open beside the engine's
// watch, and single commands timed from their start to their exit.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace lumavane::bench::live {

// `kubectl <args>` with its output counted in lines until it is stopped.
class KubectlWatch {
 public:
  explicit KubectlWatch(std::vector<std::string> args);
  ~KubectlWatch();  // stops it
  KubectlWatch(const KubectlWatch&) = delete;
  KubectlWatch& operator=(const KubectlWatch&) = delete;

  bool started() const { return pid_ > 0; }
  // Until it has printed at least `lines` lines and then nothing for half a
  // second (the rest of its first list), or `limit` passed; whether it got there.
  bool wait_listed(long lines, std::chrono::seconds limit) const;
  void stop();

 private:
  pid_t pid_ = -1;
  std::atomic<long> lines_{0};
  std::thread reader_;
};

struct TimedRun {
  std::chrono::steady_clock::time_point started, ended;
  int status = -1;  // the exit status; -1 when it did not start or was killed
};

// `kubectl <args>` with its output dropped, waited for.
TimedRun run_kubectl(const std::vector<std::string>& args);

}  // namespace lumavane::bench::live
