#pragma once
// The JSON-RPC 2.0 line server on the engine's standard input and output.
//
// One reader (the caller of Run) takes lines from the input; each non-empty
// line becomes a task of its own, on its own strand of one of the executors
// (the one with the fewest tasks running), and at
// most 64 run at once: the reader waits for a free slot and reads nothing
// meanwhile. Replies go out as tasks finish. Every output line is encoded
// whole first and then written with one write loop under `mu_`, which also
// guards the method table.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "errors/result.hpp"
#include "ipc/handler.hpp"
#include "ipc/rpc_error.hpp"
#include "ipc/task_counter.hpp"
#include "ipc/wire.hpp"
#include "logging/logger.hpp"

namespace lumavane::ipc {

inline constexpr std::string_view protocol_version = "1.0.0";

class Server {
 public:
  static constexpr std::ptrdiff_t max_in_flight = 64;

  // Reads requests from `input_fd` and writes replies and notifications to
  // `output_fd`; request tasks run on `executor`.
  Server(boost::asio::any_io_executor executor, int input_fd, int output_fd);
  // Spreads request tasks over `executors`, each task wholly on one of them,
  // so that a request's I/O completes on the thread that runs it.
  Server(std::vector<boost::asio::any_io_executor> executors, int input_fd, int output_fd);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // A second registration of the same name replaces the first.
  void Register(std::string method, HandlerFunc handler);
  // The handler registered under `method`, or null: what a later
  // registration of the same name may hand on to.
  std::shared_ptr<const HandlerFunc> Registered(std::string_view method) { return find_handler(method); }

  // One line of the engine's main log.
  template <class... A>
  void Log(fmt::format_string<A...> format, A&&... args) const {
    logging::engine().log(format, std::forward<A>(args)...);
  }

  // Writes one notification line; the error is the encoder's or the write's.
  Status SendNotification(std::string_view method, const boost::json::value& params);

  // The read loop, on the calling thread. Ends at end of input (no error),
  // on a read error (that error), or when Stop was called before a line.
  Status Run();
  // Makes Run return before its next line; it cannot interrupt a read that
  // waits for input.
  void Stop();
  // Blocks until every request task that Run started has finished.
  void Wait();

 private:
  struct NotedId;

  void start_task(boost::asio::awaitable<void> task, std::shared_ptr<NotedId> noted);
  boost::asio::awaitable<void> handleLine(std::string line, std::shared_ptr<NotedId> noted);
  boost::asio::awaitable<void> reply_overlong();
  std::shared_ptr<const HandlerFunc> find_handler(std::string_view method);
  void recover(std::exception_ptr failure, const NotedId& noted);

  // `id` is the JSON text of the request's id; a request without one gets no
  // success reply, which the caller decides.
  void sendResult(const std::string& id, std::optional<boost::json::value> result, std::optional<JsonText> result_text);
  void sendError(const std::string& id, RPCError error);
  std::error_code write_line(const EncodedLine& line);
  std::size_t pick_executor();

  std::vector<boost::asio::any_io_executor> executors_;
  // Request tasks running on each executor.
  std::unique_ptr<std::atomic<int>[]> running_;
  std::atomic<std::size_t> next_{0};
  int input_fd_;
  int output_fd_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<const HandlerFunc>, std::less<>> handlers_;
  std::atomic<bool> stopped_{false};
  std::counting_semaphore<max_in_flight> slots_{max_in_flight};
  TaskCounter tasks_;
};

// A server on standard input and standard output unless other descriptors are given.
std::unique_ptr<Server> NewServer(boost::asio::any_io_executor executor, int input_fd = 0, int output_fd = 1);
std::unique_ptr<Server> NewServer(std::vector<boost::asio::any_io_executor> executors, int input_fd = 0,
                                  int output_fd = 1);

}  // namespace lumavane::ipc
