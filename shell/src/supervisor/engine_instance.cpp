#include "engine_instance.hpp"

#include "json_text.hpp"
#include "log.hpp"
#include "protocol.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/asio/write.hpp>
#include <boost/process/v2/stdio.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace lumavane::supervisor {

namespace json = boost::json;
namespace bp = boost::process::v2;

using ReadablePipe = asio::basic_readable_pipe<Strand>;
using WritablePipe = asio::basic_writable_pipe<Strand>;

namespace {

constexpr auto use_task = asio::as_tuple(asio::use_awaitable_t<Strand>{});

Task<void> write_stdin(std::shared_ptr<WritablePipe> pipe, std::shared_ptr<StdinQueue> queue) {
  static const char newline = '\n';
  while (auto line = co_await queue->async_pop()) {
    auto [ec, n] = co_await asio::async_write(*pipe, asio::buffer(*line), use_task);
    if (ec) {
      log()->error("Failed to write to engine stdin");
      break;
    }
    std::tie(ec, n) = co_await asio::async_write(*pipe, asio::buffer(&newline, 1), use_task);
    if (ec) {
      log()->error("Failed to write newline to engine stdin");
      break;
    }
  }
  queue->close_for_senders();
}

// A line buffer that grew this large for one long reply gives its memory
// back once the reply has been handed on.
constexpr std::size_t kept_buffer_capacity = 1 << 20;

// Calls `on_line` for every line of `pipe` (terminator and a "\r" before it
// removed, invalid UTF-8 replaced), including a last line without terminator.
// A valid line is passed where it lies in the buffer, not copied.
Task<void> for_each_line(ReadablePipe& pipe, std::function<void(std::string_view)> on_line) {
  const auto deliver = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_valid_utf8(line)) {
      on_line(line);
    } else {
      on_line(repair_utf8(line));
    }
  };
  std::string buffer;
  while (true) {
    auto [ec, n] = co_await asio::async_read_until(pipe, asio::dynamic_buffer(buffer), '\n', use_task);
    if (ec) break;
    deliver(std::string_view(buffer.data(), n - 1));
    buffer.erase(0, n);
    if (buffer.capacity() > kept_buffer_capacity) buffer.shrink_to_fit();
  }
  if (!buffer.empty()) deliver(buffer);
}

Task<void> read_stderr(std::shared_ptr<ReadablePipe> pipe) {
  co_await for_each_line(*pipe, [](std::string_view line) { log()->info("[engine] {}", line); });
}

void handle_output_line(SupervisorShared& shared, std::string_view text) {
  EngineLine line = classify_engine_line(text);
  if (auto* malformed = std::get_if<MalformedLine>(&line)) {
    log()->warn("{}", malformed->warning);
  } else if (auto* reply = std::get_if<ReplyLine>(&line)) {
    if (auto slot = shared.pending.take(reply->key)) slot->complete(std::move(reply->reply));
  } else if (auto* notification = std::get_if<NotificationLine>(&line)) {
    log()->info("Forwarding engine notification to UI: {} as {}", notification->method, notification->event_name);
    emit_event(shared, notification->event_name, notification->params);
    emit_event(shared, notification_event, notification->message);
  }
}

// The launcher ends a child that could not exec with exit(), which runs the
// parent's exit handlers and static destructors in the copy: with other
// threads' locks copied held, or a leak report written to a pipe nobody reads
// any more, that child never ends. It leaves at once instead.
struct LeaveAtOnceIfExecFails {
  // Variadic: the library detects the hook with one argument list and calls
  // it with another.
  template <class... Args>
  void on_exec_error(Args&&...) {
    ::_exit(127);
  }
};

Task<void> read_stdout(std::shared_ptr<ReadablePipe> pipe, std::shared_ptr<SupervisorShared> shared) {
  co_await for_each_line(*pipe, [&](std::string_view line) { handle_output_line(*shared, line); });
}

}  // namespace

Result<std::unique_ptr<EngineProcess>> spawn_engine(std::shared_ptr<SupervisorShared> shared,
                                                    const std::string& engine_path) {
  auto in = std::make_shared<WritablePipe>(shared->strand);
  auto out = std::make_shared<ReadablePipe>(shared->strand);
  auto err = std::make_shared<ReadablePipe>(shared->strand);

  boost::system::error_code ec;
  auto process = std::make_unique<EngineProcess>(
      bp::default_process_launcher()(shared->strand, ec, engine_path, std::vector<std::string>{},
                                     bp::process_stdio{*in, *out, *err}, LeaveAtOnceIfExecFails{}));
  if (ec) return fail("Failed to spawn engine binary at \"" + engine_path + "\": " + ec.message());
  if (!in->is_open()) return fail("Failed to open child stdin");
  if (!out->is_open()) return fail("Failed to open child stdout");
  if (!err->is_open()) return fail("Failed to open child stderr");

  auto queue = std::make_shared<StdinQueue>(shared->strand, shared->config.stdin_queue_capacity);
  // Replacing the sender closes the previous instance's queue once no request holds it.
  shared->stdin_slot.emplace(queue);

  asio::co_spawn(shared->strand, write_stdin(in, queue), asio::detached);
  asio::co_spawn(shared->strand, read_stderr(err), asio::detached);
  asio::co_spawn(shared->strand, read_stdout(out, shared), asio::detached);
  return process;
}

std::string describe_exit(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "wait status: " + std::to_string(status);
}

}  // namespace lumavane::supervisor
