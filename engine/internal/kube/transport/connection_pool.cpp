/*
 * Holds idle connections in one vector, ordered by when they were put back, oldest first. A taken
 * connection leaves the vector and belongs to the caller alone until put returns it. One mutex
 * guards the vector and both counters; connections to be closed are moved into locals first and
 * closed once the lock is released.
 */
#include "kube/transport/connection_pool.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace lumavane::kube {

namespace {

// An idle connection has nothing to read; anything there (EOF, a TLS alert)
// means the server is closing it, so it must not carry a request.
bool still_open(PooledConnection& c) {
  auto& socket = c.stream.tcp().socket();
  if (!socket.is_open()) return false;
  char byte;
  // Zero bytes means EOF and one byte means unread data, so only the would-block error passes.
  // MSG_DONTWAIT matters because take calls this with the lock held.
  auto n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// The event loop that serves the connection.
const void* loop_of(PooledConnection& c) {
  return &boost::asio::query(c.stream.get_executor(), boost::asio::execution::context);
}

}  // namespace

std::unique_ptr<PooledConnection> ConnectionPool::take(std::string_view identity, const void* loop) {
  std::vector<std::unique_ptr<PooledConnection>> expired;
  std::unique_ptr<PooledConnection> found;
  {
    std::lock_guard lock(mu_);
    auto now = std::chrono::steady_clock::now();
    // The sweep covers every identity and loop, so the search below sees only connections that
    // just passed both checks.
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (now - (*it)->idle_since > idle_timeout_ || !still_open(**it)) {
        expired.push_back(std::move(*it));
        it = idle_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if ((*it)->identity == identity && (!loop || loop_of(**it) == loop)) {
        found = std::move(*it);
        // A reverse iterator's base() is one past its element: with three entries and a match at
        // index 2, it.base() is 3 and std::next(it).base() is 2. The erase invalidates `it`, hence
        // the break.
        idle_.erase(std::next(it).base());
        ++reused_;
        break;
      }
    }
  }
  // Closing happens outside the lock.
  for (auto& c : expired) c->stream.close();
  return found;
}

void ConnectionPool::put(std::unique_ptr<PooledConnection> c) {
  c->idle_since = std::chrono::steady_clock::now();
  std::unique_ptr<PooledConnection> evicted;
  {
    std::lock_guard lock(mu_);
    if (idle_.size() >= max_idle_) {
      // put appends, so the front entry has been idle longest.
      evicted = std::move(idle_.front());
      idle_.erase(idle_.begin());
    }
    idle_.push_back(std::move(c));
  }
  if (evicted) evicted->stream.close();
}

void ConnectionPool::drop_other_identities(std::string_view identity) {
  std::vector<std::unique_ptr<PooledConnection>> dropped;
  {
    std::lock_guard lock(mu_);
    // Connections in use are not in idle_ and are missed here. If put back later they never match
    // the new identity in take, and leave by timeout or eviction.
    for (auto it = idle_.begin(); it != idle_.end();) {
      if ((*it)->identity != identity) {
        dropped.push_back(std::move(*it));
        it = idle_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : dropped) c->stream.close();
}

void ConnectionPool::clear() {
  std::vector<std::unique_ptr<PooledConnection>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(idle_);
  }
  for (auto& c : dropped) c->stream.close();
}

void ConnectionPool::note_dialed() {
  std::lock_guard lock(mu_);
  ++dialed_;
}

PoolStats ConnectionPool::stats() const {
  std::lock_guard lock(mu_);
  return PoolStats{dialed_, reused_, idle_.size()};
}

}  // namespace lumavane::kube
