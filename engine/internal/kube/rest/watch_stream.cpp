#include "kube/rest/watch_stream.hpp"

#include "kube/rest/kube_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {
constexpr std::size_t kReadSize = 64 * 1024;
}

WatchStream::WatchStream(Reply reply, std::string description)
    : reply_(std::move(reply)), description_(std::move(description)), buffer_(kReadSize) {}
WatchStream::WatchStream(WatchStream&&) noexcept = default;
WatchStream& WatchStream::operator=(WatchStream&&) noexcept = default;
WatchStream::~WatchStream() = default;

asio::awaitable<Result<std::optional<WatchEvent>>> WatchStream::async_next() {
  for (;;) {
    auto frame = framer_.next();
    if (!frame) co_return std::move(frame).error();
    if (*frame) {
      auto event = decode_watch_event(**frame);
      if (!event) co_return Error::wrap(std::move(event).error(), description_);
      co_return std::optional<WatchEvent>(std::move(*event));
    }
    if (ended_) co_return std::optional<WatchEvent>();
    auto n = co_await reply_.async_read_some(asio::buffer(buffer_));
    if (!n) co_return std::move(n).error();
    if (*n == 0) {
      ended_ = true;
      if (framer_.pending() > 0) {
        co_return Error::from_code(KubeErrc::invalid_response, description_ + ": watch ended inside an event");
      }
      continue;
    }
    framer_.feed(std::string_view(buffer_.data(), *n));
  }
}

}  // namespace lumavane::kube
