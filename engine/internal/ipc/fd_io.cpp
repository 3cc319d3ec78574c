/*
 * Wraps read, write and writev so that a call interrupted by a signal is retried and a short write
 * is continued. Other failures come back as an error_code made from errno; bytes written before a
 * failure are not reported.
 */
#include "ipc/fd_io.hpp"

#include <cerrno>

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace lumavane::ipc {

std::size_t read_some(int fd, std::span<char> into, std::error_code& ec) {
  for (;;) {
    ssize_t n = ::read(fd, into.data(), into.size());
    if (n >= 0) {
      ec.clear();
      return static_cast<std::size_t>(n);
    }
    if (errno == EINTR) continue;
    ec = std::error_code(errno, std::system_category());
    return 0;
  }
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::system_category());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code write_all(int fd, std::span<const std::string_view> pieces) {
  if (pieces.size() == 1) return write_all(fd, pieces.front());
  std::vector<iovec> vec;
  vec.reserve(pieces.size());
  // The views are not copied, so their bytes must outlive the call. writev only reads through the
  // pointers, hence the const_cast.
  for (auto p : pieces) {
    if (!p.empty()) vec.push_back({const_cast<char*>(p.data()), p.size()});
  }
  std::size_t first = 0;
  while (first < vec.size()) {
    // writev refuses more than IOV_MAX entries; the rest go in later rounds.
    const int count = static_cast<int>(std::min<std::size_t>(vec.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, vec.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::system_category());
    }
    // Skip what was written; a piece written in part starts further on.
    auto left = static_cast<std::size_t>(n);
    // With pieces of 3 and 5 bytes and n = 4, the first is passed, left becomes 1, and the second
    // resumes at its byte 1 with 4 to go.
    while (first < vec.size() && left >= vec[first].iov_len) {
      left -= vec[first].iov_len;
      ++first;
    }
    if (left > 0) {
      vec[first].iov_base = static_cast<char*>(vec[first].iov_base) + left;
      vec[first].iov_len -= left;
    }
  }
  return {};
}

}  // namespace lumavane::ipc
