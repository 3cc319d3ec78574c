#include "kubewatch/directory_watch.hpp"

#include <cerrno>
#include <system_error>

#include <sys/inotify.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::kubewatch {

namespace asio = boost::asio;

Result<std::unique_ptr<DirectoryWatch>> DirectoryWatch::open(asio::any_io_executor executor,
                                                             const std::filesystem::path& dir) {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return Error::from_code(std::error_code(errno, std::generic_category()), "inotify_init1");
  constexpr uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                            IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  if (inotify_add_watch(fd, dir.c_str(), mask) < 0) {
    auto code = std::error_code(errno, std::generic_category());
    ::close(fd);
    return Error::from_code(code, "watch " + dir.string());
  }
  return std::unique_ptr<DirectoryWatch>(new DirectoryWatch(asio::posix::stream_descriptor(executor, fd)));
}

asio::awaitable<Result<InotifyBatch>> DirectoryWatch::async_next() {
  if (stopped_ || !fd_.is_open()) co_return Error("watch closed");
  auto [ec, n] = co_await fd_.async_read_some(asio::buffer(buffer_), asio::as_tuple(asio::use_awaitable));
  if (ec) co_return Error::from_code(ec, "read inotify events");
  co_return parse_inotify_events(std::span(buffer_.data(), n));
}

void DirectoryWatch::stop() {
  stopped_ = true;
  boost::system::error_code ignored;
  fd_.cancel(ignored);
}

void DirectoryWatch::close() {
  boost::system::error_code ignored;
  fd_.close(ignored);
}

}  // namespace lumavane::kubewatch
