/*
 * Binds a listener, runs each accepted connection as its own coroutine, and shuts down after a
 * bounded wait. Start spawns the accept loop, which spawns async_serve_connection for each socket;
 * both kinds of task share the core and hold a lease on its connection registry. Stop flags that
 * registry, closes the listener and waits for the registry to empty. The wait blocks its thread
 * while the tasks need the executor to finish, so Stop must not run on that executor. One mutex
 * guards listener, port and state flags; broadcasts bypass it.
 */
#include "stream/stream_server.hpp"

#include <mutex>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "logging/logger.hpp"
#include "stream/listen_address.hpp"
#include "stream/server_core.hpp"
#include "stream/session.hpp"
#include "stream/token.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// After the stop limit, closed streams still need a moment to unwind.
constexpr auto close_grace = std::chrono::milliseconds(250);

// Accept failures that pass when the process has descriptors or memory again.
bool is_transient(const boost::system::error_code& ec) {
  namespace e = asio::error;
  return ec == e::no_descriptors || ec == e::no_buffer_space || ec == e::no_memory || ec == e::connection_aborted ||
         ec == boost::system::errc::too_many_files_open_in_system;
}

// Shares the core's ownership, so a lease can outlive every other holder.
std::shared_ptr<ConnectionRegistry> registry_of(const std::shared_ptr<ServerCore>& core) {
  // Aliasing constructor: the pointer leads to the member, but the count it holds is that of the
  // whole core.
  return {core, &core->connections};
}

// A connection task that fails by exception only loses that connection;
// its socket closes with the task.
void drop_failure(std::exception_ptr failure) {
  // co_spawn also calls this when the task ends normally, then with a null pointer.
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    logging::stream_server().log("Stream connection ended by an error: {}", e.what());
  } catch (...) {
    logging::stream_server().log("Stream connection ended by an error");
  }
}

// The lease lives in the coroutine's frame, so it is given back only when the loop ends.
asio::awaitable<void> accept_loop(std::shared_ptr<ServerCore> core, RegistryLease lease,
                                  std::shared_ptr<tcp::acceptor> listener) {
  auto backoff = std::chrono::milliseconds(0);
  for (;;) {
    // Each socket gets a strand of its own: the handlers of one connection never overlap, while
    // different connections may run in parallel.
    auto [ec, socket] =
        co_await listener->async_accept(asio::make_strand(core->executor), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      // Closing the listener aborts a pending accept. The stopping check also catches an accept
      // begun on the closed listener after a backoff, which fails with another code.
      if (core->connections.stopping() || ec == asio::error::operation_aborted) co_return;
      if (is_transient(ec)) {
        // Successive failures wait 5, 10, 20 ms and so on up to 640, then 1000 ms each time; one
        // accepted connection resets this to 0.
        backoff = std::min(std::max(backoff * 2, std::chrono::milliseconds(5)), std::chrono::milliseconds(1000));
        asio::steady_timer timer(listener->get_executor(), backoff);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        continue;
      }
      logging::stream_server().log("Stream server exited with error: {}", ec.message());
      co_return;
    }
    backoff = std::chrono::milliseconds(0);
    auto connection = std::make_shared<Connection>(std::move(socket));
    // Taken beforehand because the call below moves `connection`, and the order in which arguments
    // are evaluated is not fixed.
    auto executor = connection->stream.get_executor();
    asio::co_spawn(executor, async_serve_connection(core, RegistryLease(registry_of(core), std::move(connection))),
                   drop_failure);
  }
}

}  // namespace

StreamServer::StreamServer(asio::any_io_executor executor, std::string token, StreamServerConfig config,
                           std::shared_ptr<ClusterAccess> clusters)
    : core_(std::make_shared<ServerCore>(std::move(executor), std::move(token), config, std::move(clusters))) {}

StreamServer::~StreamServer() { Stop(); }

Status StreamServer::Start(std::string_view address) {
  if (core_->token.empty()) return Error("stream server authentication token is unavailable");
  std::string where(address.empty() ? default_listen_address : address);
  auto bind_failed = [&](Error cause) {
    return Error::wrap(std::move(cause), "failed to bind stream server on " + where);
  };

  std::unique_lock lock(mu_);
  // A failed bind sets neither flag, so Start may be tried again with another address; after a
  // success it is refused, even once stopped.
  if (serving_ || stopped_) return Error("stream server was already started");
  auto endpoint = resolve_listen_address(where);
  if (!endpoint) return bind_failed(endpoint.error());

  // The listener has its own strand, on which both the accept loop and the close posted by Stop
  // run.
  auto listener = std::make_shared<tcp::acceptor>(asio::make_strand(core_->executor));
  boost::system::error_code ec;
  if (listener->open(endpoint->protocol(), ec); ec) return bind_failed(Error::from_code(ec));
  if (listener->set_option(asio::socket_base::reuse_address(true), ec); ec) return bind_failed(Error::from_code(ec));
  if (listener->bind(*endpoint, ec); ec) return bind_failed(Error::from_code(ec));
  if (listener->listen(asio::socket_base::max_listen_connections, ec); ec) return bind_failed(Error::from_code(ec));
  // With port 0 the system picks the port, which can only be read back from the bound socket.
  auto local = listener->local_endpoint(ec);
  if (ec) return bind_failed(Error::from_code(ec));

  // Set only after every step has succeeded, so an early return leaves the port at 0 and closes
  // the socket with the local pointer.
  listener_ = listener;
  port_ = local.port();
  serving_ = true;
  // The text names 127.0.0.1 whatever address was bound: it is where the interface connects.
  logging::stream_server().log("Local streaming server active on http://127.0.0.1:{}", port_);
  asio::co_spawn(listener->get_executor(), accept_loop(core_, RegistryLease(registry_of(core_), nullptr), listener),
                 [](std::exception_ptr failure) {
                   if (!failure) return;
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& e) {
                     logging::stream_server().log("Stream server exited with error: {}", e.what());
                   }
                 });
  return {};
}

int StreamServer::GetPort() const {
  std::shared_lock lock(mu_);
  return port_;
}

const std::string& StreamServer::Token() const { return core_->token; }

void StreamServer::Stop() {
  std::unique_lock lock(mu_);
  if (!serving_) return;
  serving_ = false;
  stopped_ = true;
  const auto deadline = Clock::now() + core_->config.stop_limit;

  // Must come before the close: the accept loop and the sessions read this flag to tell a stop
  // from a failure or a next request.
  core_->connections.begin_stop();
  // An acceptor may not be used from two threads at once, so it is closed on its strand. The
  // lambda's copy keeps it alive past the reset below.
  asio::post(listener_->get_executor(), [listener = listener_] {
    boost::system::error_code ignored;
    listener->close(ignored);
  });
  // Open streams are not told to end; they get the stop limit, then their
  // connections are closed so that nothing outlives the engine's executor.
  if (!core_->connections.wait_until_empty(deadline)) {
    core_->connections.close_all();
    // The result is ignored: Stop returns after the grace even if a task remains, and that task
    // still owns the core.
    core_->connections.wait_until_empty(Clock::now() + close_grace);
  }
  // port_ stays as it is, so GetPort still names the old port after a stop.
  listener_.reset();
}

void StreamServer::BroadcastNotification(std::string_view method, const boost::json::value& params) {
  core_->subscribers.broadcast(method, params);
}

std::unique_ptr<StreamServer> NewStreamServer(asio::any_io_executor executor, std::shared_ptr<ClusterAccess> clusters,
                                              StreamServerConfig config) {
  auto token = generateToken();
  if (!token) {
    logging::plain().log("[stream-server] failed to generate auth token: {}", token.error().text());
    // The server is still returned, with an empty token that Start refuses, so callers need no
    // null check.
    return std::make_unique<StreamServer>(std::move(executor), std::string(), config, std::move(clusters));
  }
  return std::make_unique<StreamServer>(std::move(executor), std::move(*token), config, std::move(clusters));
}

}  // namespace lumavane::stream
