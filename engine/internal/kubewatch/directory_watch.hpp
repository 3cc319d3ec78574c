#pragma once
// A non-recursive inotify watch on one directory, read through Asio. Every
// kind of change (create, write, remove, rename, mode change) is reported.
// Not thread-safe: every call after open() is made on one strand, the reading
// loop's, so the descriptor is closed by one owner, once.

#include <filesystem>
#include <memory>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "errors/result.hpp"
#include "kubewatch/inotify_events.hpp"

namespace lumavane::kubewatch {

class DirectoryWatch {
 public:
  // Creates the inotify instance and adds `dir`; closes it again on error.
  static Result<std::unique_ptr<DirectoryWatch>> open(boost::asio::any_io_executor executor,
                                                      const std::filesystem::path& dir);

  // The next batch of events; an error when reading fails, or once the
  // watch is stopped or closed.
  boost::asio::awaitable<Result<InotifyBatch>> async_next();

  // Ends a pending async_next and fails every later one, leaving the
  // descriptor to its reader to close: a close from here could race the
  // reader's own, and a second close may hit a descriptor opened since.
  void stop();
  // Releases the descriptor; the reader's, once it has stopped reading.
  void close();

 private:
  explicit DirectoryWatch(boost::asio::posix::stream_descriptor fd) : fd_(std::move(fd)) {}

  boost::asio::posix::stream_descriptor fd_;
  bool stopped_ = false;
  std::vector<std::byte> buffer_ = std::vector<std::byte>(64 * 1024);
};

}  // namespace lumavane::kubewatch
