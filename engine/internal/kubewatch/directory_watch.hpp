#pragma once
// A non-recursive inotify watch on one directory, read through Asio. Every
// kind of change (create, write, remove, rename, mode change) is reported.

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

  // The next batch of events; an error when reading fails or the
  // descriptor was closed.
  boost::asio::awaitable<Result<InotifyBatch>> async_next();

  // Ends a pending async_next.
  void close();

 private:
  explicit DirectoryWatch(boost::asio::posix::stream_descriptor fd) : fd_(std::move(fd)) {}

  boost::asio::posix::stream_descriptor fd_;
  std::vector<std::byte> buffer_ = std::vector<std::byte>(64 * 1024);
};

}  // namespace lumavane::kubewatch
