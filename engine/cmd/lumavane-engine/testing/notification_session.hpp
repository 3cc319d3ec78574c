/*
 * Runs the engine and sorts its output lines, so that tests can make calls and wait for
 * notifications at the same time. A reader thread parses each line and stores it under mu_: a
 * message with an integer id goes into replies_, one with only a method name into notifications_.
 * It then wakes changed_, on which call() and wait_for() sleep until their reply or notification
 * is there. Notifications are never removed, so an index into them stays valid for the whole
 * session.
 */
#pragma once
// The engine binary with a reader of its standard output: replies are
// matched to calls, notifications are kept in arrival order with the time
// each line was read, for the notification tests and the benchmark.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <boost/json.hpp>

#include "testing/engine_process.hpp"
#include "testing/json_member.hpp"

namespace lumavane::engine::testing {

struct Notification {
  std::chrono::steady_clock::time_point at;
  std::string method;
  // Null when the message had no params.
  boost::json::value params;
};

struct StreamAccess {
  int port = 0;
  std::string token;
};

class NotificationSession {
 public:
  // The engine gets a fresh home directory (its data directory lives there).
  explicit NotificationSession(std::vector<std::string> args, bool capture_stderr = true)
      : home_(make_home()), engine_(EngineProcess::Options{LUMAVANE_ENGINE_BINARY, std::move(args), capture_stderr}) {
    // Started in the body, when the members that the thread uses have all been built.
    reader_ = std::thread([this] { read_lines(); });
  }
  // The order matters. Closing the input asks the engine to end, and the reader keeps draining its
  // output meanwhile, so the engine cannot block on a full pipe. Only then is stopping_ set, and
  // the reader leaves at its next read that yields no line. The directory goes last, after the
  // engine has had its 30s to finish with it.
  ~NotificationSession() {
    engine_.close_stdin();
    engine_.wait(30s);
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    reader_.join();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  NotificationSession(const NotificationSession&) = delete;
  NotificationSession& operator=(const NotificationSession&) = delete;

  EngineProcess& process() { return engine_; }
  const std::string& home() const { return home_; }

  // The reply object of one call; {"error": "..."} when none came in time.
  boost::json::object call(const std::string& method, const std::string& params,
                           std::chrono::milliseconds limit = 30s) {
    // The lock covers just the id, not the send, so the reader can go on storing lines while a
    // write waits for room in the pipe.
    int id = 0;
    {
      std::lock_guard lock(mu_);
      id = ++next_id_;
    }
    // params is JSON text and is pasted in as it stands. The first call, with method "handshake"
    // and empty params, sends {"jsonrpc":"2.0","id":1,"method":"handshake"}.
    std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + "\"";
    if (!params.empty()) line += R"(,"params":)" + params;
    if (!engine_.send(line + "}\n")) return {{"error", "engine input closed"}};
    std::unique_lock lock(mu_);
    // The condition is tested before sleeping, so a reply that arrived between the send and this
    // line is not missed.
    const bool came = changed_.wait_for(lock, limit, [&] { return replies_.count(id) > 0; });
    if (!came) return {{"error", "no reply to " + method}};
    auto reply = std::move(replies_.at(id));
    replies_.erase(id);
    return reply;
  }

  // An error reply, a time-out or a result without streamPort gives none.
  std::optional<StreamAccess> handshake() {
    auto reply = call("handshake", "");
    const auto* result = reply.if_contains("result");
    if (!result || !result->is_object() || !result->as_object().contains("streamPort")) return std::nullopt;
    return StreamAccess{static_cast<int>(result->at("streamPort").to_number<std::int64_t>()),
                        std::string(result->at("streamToken").as_string())};
  }

  std::vector<Notification> notifications() const {
    std::lock_guard lock(mu_);
    return notifications_;
  }
  // Take the count before an action and pass it to wait_for as `from` to leave out what came
  // earlier: with 5 stored, from = 5 starts at the sixth.
  std::size_t notification_count() const {
    std::lock_guard lock(mu_);
    return notifications_.size();
  }

  // The first notification of `method`, from index `from` on, for which
  // `match` holds; none when none came within `limit`.
  std::optional<Notification> wait_for(const std::string& method,
                                       const std::function<bool(const boost::json::value&)>& match,
                                       std::chrono::milliseconds limit, std::size_t from = 0) {
    std::unique_lock lock(mu_);
    std::optional<Notification> found;
    // Each wake-up scans again from `from`, including notifications stored before the call. match
    // runs with mu_ held, here and in matching(), so it must not call back into the session: the
    // mutex is not recursive.
    changed_.wait_for(lock, limit, [&] {
      for (std::size_t i = from; i < notifications_.size(); ++i) {
        if (notifications_[i].method == method && match(notifications_[i].params)) {
          found = notifications_[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Notifications of `method` for which `match` holds, among those so far.
  std::vector<Notification> matching(const std::string& method,
                                     const std::function<bool(const boost::json::value&)>& match) const {
    std::lock_guard lock(mu_);
    std::vector<Notification> out;
    for (const auto& n : notifications_) {
      if (n.method == method && match(n.params)) out.push_back(n);
    }
    return out;
  }

 private:
  // Sets HOME for the whole test process, because the engine is spawned with this process's
  // environment. The pid and the counter keep directories of parallel processes and of successive
  // sessions apart.
  static std::string make_home() {
    static int sessions = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("lumavane-notify-home-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions));
    std::filesystem::create_directories(dir);
    ::setenv("HOME", dir.c_str(), 1);
    return dir.string();
  }

  void read_lines() {
    for (;;) {
      // The short limit lets the thread look at stopping_ about five times a second while the
      // engine is silent. mu_ is taken only after the read, so callers are not held up by it.
      auto line = engine_.read_line(200ms);
      const auto at = std::chrono::steady_clock::now();
      std::lock_guard lock(mu_);
      if (!line) {
        if (stopping_) return;
        continue;
      }
      boost::system::error_code ec;
      auto v = boost::json::parse(*line, ec);
      if (ec || !v.is_object()) continue;
      auto& o = v.as_object();
      // The id is tested first, so a message that has both an integer id and a method counts as a
      // reply.
      if (const auto* id = o.if_contains("id"); id && id->is_int64()) {
        replies_[static_cast<int>(id->as_int64())] = std::move(o);
      } else if (const auto* method = o.if_contains("method"); method && method->is_string()) {
        const auto* params = o.if_contains("params");
        notifications_.push_back({at, std::string(method->as_string()), params ? *params : boost::json::value()});
      }
      changed_.notify_all();
    }
  }

  // Must stay declared before engine_: members are built in this order, and make_home() has to set
  // HOME before the engine starts.
  std::string home_;
  EngineProcess engine_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::map<int, boost::json::object> replies_;
  std::vector<Notification> notifications_;
  int next_id_ = 0;
  bool stopping_ = false;
  std::thread reader_;
};

}  // namespace lumavane::engine::testing
