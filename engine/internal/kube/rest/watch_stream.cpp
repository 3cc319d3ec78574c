#include "kube/rest/watch_stream.hpp"

#include <boost/json/object.hpp>

#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/meta.pb.h"
#include "kube/rest/kube_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {
constexpr std::size_t kReadSize = 64 * 1024;
}

Result<WatchEvent> watch_event_from_frame(pb::WatchFrame frame) {
  WatchEvent event{std::move(frame.type), {}, std::move(frame.kind), {}};
  if (event.type != "ERROR") {
    event.protobuf = std::move(frame.raw);
    return event;
  }
  pb::ErrorStatus status;
  if (!status.ParseFromString(frame.raw)) {
    return Error::from_code(KubeErrc::invalid_response, "invalid protobuf watch event: unreadable error status");
  }
  event.object = bj::object{{"kind", event.kind.empty() ? std::string("Status") : event.kind},
                            {"status", status.status()},
                            {"message", status.message()},
                            {"reason", status.reason()},
                            {"code", status.code()}};
  return event;
}

WatchStream::WatchStream(Reply reply, std::string description)
    : reply_(std::move(reply)),
      description_(std::move(description)),
      protobuf_(pb::is_protobuf_media_type(reply_.header()[http::field::content_type])),
      buffer_(kReadSize) {}
WatchStream::WatchStream(WatchStream&&) noexcept = default;
WatchStream& WatchStream::operator=(WatchStream&&) noexcept = default;
WatchStream::~WatchStream() = default;

Result<std::optional<WatchEvent>> WatchStream::next_buffered() {
  if (protobuf_) {
    auto frame = frames_.next();
    if (!frame) return Error::from_code(KubeErrc::invalid_response, description_ + ": " + frame.error().text());
    if (!*frame) return std::optional<WatchEvent>();
    auto decoded = pb::decode_watch_frame(**frame);
    if (!decoded) return Error::from_code(KubeErrc::invalid_response, description_ + ": " + decoded.error().text());
    auto event = watch_event_from_frame(std::move(*decoded));
    if (!event) return Error::wrap(std::move(event).error(), description_);
    return std::optional<WatchEvent>(std::move(*event));
  }
  auto frame = framer_.next();
  if (!frame) return std::move(frame).error();
  if (!*frame) return std::optional<WatchEvent>();
  auto event = decode_watch_event(**frame);
  if (!event) return Error::wrap(std::move(event).error(), description_);
  return std::optional<WatchEvent>(std::move(*event));
}

asio::awaitable<Result<std::optional<WatchEvent>>> WatchStream::async_next() {
  for (;;) {
    auto event = next_buffered();
    if (!event || *event) co_return event;
    if (ended_) co_return std::optional<WatchEvent>();
    auto n = co_await reply_.async_read_some(asio::buffer(buffer_));
    if (!n) co_return std::move(n).error();
    if (*n == 0) {
      ended_ = true;
      if ((protobuf_ ? frames_.pending() : framer_.pending()) > 0) {
        co_return Error::from_code(KubeErrc::invalid_response, description_ + ": watch ended inside an event");
      }
      continue;
    }
    const std::string_view piece(buffer_.data(), *n);
    if (protobuf_) {
      frames_.feed(piece);
    } else {
      framer_.feed(piece);
    }
  }
}

}  // namespace lumavane::kube
