#include "stream/connection.hpp"

#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

namespace lumavane::stream {

namespace asio = boost::asio;

void Connection::close() {
  boost::system::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream.close();
}

void ConnectionRegistry::add_task() {
  std::lock_guard lock(mu_);
  ++tasks_;
}

void ConnectionRegistry::remove_task() {
  std::lock_guard lock(mu_);
  --tasks_;
  cv_.notify_all();
}

void ConnectionRegistry::add(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mu_);
  connections_.insert(connection);
  ++tasks_;
}

void ConnectionRegistry::remove(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mu_);
  connections_.erase(connection);
  --tasks_;
  cv_.notify_all();
}

bool ConnectionRegistry::stopping() const {
  std::lock_guard lock(mu_);
  return stopping_;
}

template <class F>
void ConnectionRegistry::post_to_each(F fn) {
  std::vector<std::shared_ptr<Connection>> snapshot;
  {
    std::lock_guard lock(mu_);
    snapshot.assign(connections_.begin(), connections_.end());
  }
  // A connection's socket is touched only on its own strand.
  for (auto& c : snapshot) asio::post(c->stream.get_executor(), [c, fn] { fn(*c); });
}

void ConnectionRegistry::begin_stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  // A connection busy now sees `stopping` when its answer is done; a
  // terminal is not waited for.
  post_to_each([](Connection& c) {
    if (!c.busy || c.upgraded) c.close();
  });
}

void ConnectionRegistry::close_all() {
  post_to_each([](Connection& c) { c.close(); });
}

bool ConnectionRegistry::wait_until_empty(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadline, [this] { return tasks_ == 0; });
}

RegistryLease::RegistryLease(std::shared_ptr<ConnectionRegistry> registry, std::shared_ptr<Connection> connection)
    : registry_(std::move(registry)), connection_(std::move(connection)) {
  if (connection_) {
    registry_->add(connection_);
  } else {
    registry_->add_task();
  }
}

RegistryLease::RegistryLease(RegistryLease&& other) noexcept
    : registry_(std::move(other.registry_)), connection_(std::move(other.connection_)) {}

RegistryLease::~RegistryLease() {
  if (!registry_) return;
  if (connection_) {
    registry_->remove(connection_);
  } else {
    registry_->remove_task();
  }
}

}  // namespace lumavane::stream
