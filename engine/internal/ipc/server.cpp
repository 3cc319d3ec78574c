#include "ipc/server.hpp"

#include <exception>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/stacktrace.hpp>

#include "errors/error.hpp"
#include "ipc/fd_io.hpp"
#include "ipc/line_buffer.hpp"
#include "ipc/request_decoder.hpp"
#include "ipc/wire.hpp"

namespace lumavane::ipc {

namespace asio = boost::asio;
namespace bj = boost::json;

// The id of the request a task serves, once its line decoded; the guard
// answers a failed task only when the line had an id (null included).
struct Server::NotedId {
  std::string id = "null";
  bool present = false;
};

namespace {

// Used when even the -32603 reply cannot be encoded; its id is then unknown.
constexpr std::string_view internal_error_line =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal engine error"}})"
    "\n";

// The params text cut out of the line in place, without a second copy.
std::string take_params(std::string line, Span params) {
  if (params.size == 0) return {};
  line.erase(params.offset + params.size);
  line.erase(0, params.offset);
  return line;
}

}  // namespace

Server::Server(asio::any_io_executor executor, int input_fd, int output_fd)
    : Server(std::vector<asio::any_io_executor>{std::move(executor)}, input_fd, output_fd) {}

Server::Server(std::vector<asio::any_io_executor> executors, int input_fd, int output_fd)
    : executors_(std::move(executors)),
      running_(std::make_unique<std::atomic<int>[]>(executors_.size())),
      input_fd_(input_fd),
      output_fd_(output_fd) {}

std::unique_ptr<Server> NewServer(asio::any_io_executor executor, int input_fd, int output_fd) {
  return std::make_unique<Server>(std::move(executor), input_fd, output_fd);
}

std::unique_ptr<Server> NewServer(std::vector<asio::any_io_executor> executors, int input_fd, int output_fd) {
  return std::make_unique<Server>(std::move(executors), input_fd, output_fd);
}

void Server::Register(std::string method, HandlerFunc handler) {
  auto shared = std::make_shared<const HandlerFunc>(std::move(handler));
  std::lock_guard lock(mu_);
  handlers_[std::move(method)] = std::move(shared);
}

std::shared_ptr<const HandlerFunc> Server::find_handler(std::string_view method) {
  std::lock_guard lock(mu_);
  auto it = handlers_.find(method);
  return it == handlers_.end() ? nullptr : it->second;
}

Status Server::Run() {
  LineBuffer buffer;
  Log("JSON-RPC 2.0 engine server listening on stdio (protocol {})", protocol_version);
  bool at_end = false;
  for (;;) {
    if (stopped_.load()) {
      Log("Server stop signal received");
      return {};
    }
    auto event = at_end ? buffer.finish() : buffer.next();
    if (event.kind == LineBuffer::Event::line) {
      if (!event.text.empty()) {
        auto noted = std::make_shared<NotedId>();
        start_task(handleLine(std::string(event.text), noted), noted);
      }
      continue;
    }
    if (event.kind == LineBuffer::Event::overlong) {
      Log("Discarded an input line longer than {} bytes", LineBuffer::default_limit);
      start_task(reply_overlong(), std::make_shared<NotedId>());
      continue;
    }
    if (at_end) {
      Log("Scanner reached EOF; closing engine");
      return {};
    }
    std::error_code ec;
    auto n = read_some(input_fd_, buffer.space(), ec);
    if (ec) {
      auto e = Error::wrap(Error::from_code(ec), "read standard input");
      Log("Scanner read error: {}", e.text());
      return e;
    }
    if (n == 0) {
      at_end = true;
    } else {
      buffer.commit(n);
    }
  }
}

// The least busy executor; ties go round, so idle executors share the work.
std::size_t Server::pick_executor() {
  const std::size_t n = executors_.size();
  const std::size_t start = next_.fetch_add(1) % n;
  std::size_t best = start;
  for (std::size_t k = 1; k < n; ++k) {
    std::size_t i = (start + k) % n;
    if (running_[i].load() < running_[best].load()) best = i;
  }
  return best;
}

void Server::start_task(asio::awaitable<void> task, std::shared_ptr<NotedId> noted) {
  tasks_.add();
  slots_.acquire();
  const std::size_t home = pick_executor();
  running_[home].fetch_add(1);
  auto finish = [this, noted, home](std::exception_ptr failure) {
    if (failure) recover(failure, *noted);
    running_[home].fetch_sub(1);
    slots_.release();
    tasks_.done();
  };
  try {
    asio::co_spawn(asio::make_strand(executors_[home]), std::move(task), finish);
  } catch (...) {
    finish(std::current_exception());
  }
}

void Server::recover(std::exception_ptr failure, const NotedId& noted) {
  try {
    Log("panic in RPC handler: {}\n{}", exception_text(failure),
        boost::stacktrace::to_string(boost::stacktrace::stacktrace()));
    if (noted.present) sendError(noted.id, {codes::internal_error, "Internal engine error"});
  } catch (...) {
    // Nothing is left to report with; the engine goes on.
  }
}

asio::awaitable<void> Server::handleLine(std::string line, std::shared_ptr<NotedId> noted) {
  auto decoded = decode_request(line);
  if (!decoded) {
    sendError("null", {codes::parse_error, "Invalid JSON: " + decoded.error().text()});
    co_return;
  }
  Request& request = *decoded;
  noted->id = std::move(request.id_json);
  noted->present = request.has_id;
  const std::string& id = noted->id;
  if (request.jsonrpc != jsonrpc_version || request.method.empty()) {
    sendError(id, {codes::invalid_request, "Invalid Request: 'jsonrpc' must be '2.0' and 'method' is required"});
    co_return;
  }
  auto handler = find_handler(request.method);
  if (!handler) {
    sendError(id, {codes::method_not_found, "Method '" + request.method + "' not found"});
    co_return;
  }
  HandlerReply reply = co_await (*handler)(take_params(std::move(line), request.params));
  if (reply.error) {
    sendError(id, std::move(*reply.error));
  } else {
    if (noted->present) sendResult(id, std::move(reply.result), std::move(reply.result_text));
  }
}

asio::awaitable<void> Server::reply_overlong() {
  sendError("null", {codes::parse_error,
                     "Invalid JSON: line longer than " + std::to_string(LineBuffer::default_limit) + " bytes"});
  co_return;
}

void Server::sendResult(const std::string& id, std::optional<bj::value> result, std::optional<JsonText> result_text) {
  auto line = encode_line(Response{id, std::move(result), std::nullopt, std::move(result_text)});
  if (!line) {
    Log("Failed to serialize response: {}", line.error().text());
    sendError(id, {codes::internal_error, "Internal engine error"});
    return;
  }
  write_line(*line);
}

void Server::sendError(const std::string& id, RPCError error) {
  auto line = encode_line(Response{id, std::nullopt, std::move(error), std::nullopt});
  if (!line) {
    Log("Failed to serialize error response: {}", line.error().text());
    line =
        encode_line(Response{id, std::nullopt, RPCError{codes::internal_error, "Internal engine error"}, std::nullopt});
    if (!line) line = EncodedLine(std::string(internal_error_line));
  }
  write_line(*line);
}

Status Server::SendNotification(std::string_view method, const bj::value& params) {
  auto line = encode_line(Notification{std::string(method), params});
  if (!line) return Error::wrap(std::move(line).error(), "failed to marshal notification");
  if (auto ec = write_line(*line)) return Error::from_code(ec);
  return {};
}

std::error_code Server::write_line(const EncodedLine& line) {
  auto pieces = line.pieces();
  std::lock_guard lock(mu_);
  return write_all(output_fd_, pieces);
}

void Server::Stop() { stopped_.store(true); }

void Server::Wait() { tasks_.wait(); }

}  // namespace lumavane::ipc
