/*
 * Turns a channel stream into the life of one command. Opening builds a request target, connects,
 * and wraps the stream in a session; writes then pick a channel by number, and async_next sorts
 * incoming frames into output, error output and status. Status bytes are held back until the
 * stream ends, then decoded once into exit_, which answers every later read.
 */
#include "kube/streams/exec_session.hpp"

#include "kube/streams/streams_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {

// The order is the preference sent to the server, so v5, which can close the input alone, comes
// before v4.
const std::vector<ChannelProtocol> kExecProtocols = {ChannelProtocol::v5, ChannelProtocol::v4};

// The enum's value is the channel byte on the wire, so renumbering ExecChannel would change the
// protocol.
constexpr auto channel(ExecChannel c) { return static_cast<std::uint8_t>(c); }

}  // namespace

ExecSession::ExecSession(std::unique_ptr<ChannelStream> stream) : stream_(std::move(stream)) {}
ExecSession::ExecSession(ExecSession&&) noexcept = default;
ExecSession& ExecSession::operator=(ExecSession&&) noexcept = default;
ExecSession::~ExecSession() = default;

asio::awaitable<Result<ExecSession>> ExecSession::async_open(CallContext ctx, StreamClient& client, std::string target,
                                                             std::vector<ChannelProtocol> offered,
                                                             ChannelStreamOptions options) {
  auto stream = co_await ChannelStream::async_connect(std::move(ctx), client.transport(), std::move(target),
                                                      std::move(offered), options);
  if (!stream) co_return std::move(stream).error();
  co_return ExecSession(std::move(*stream));
}

asio::awaitable<Result<ExecSession>> ExecSession::async_exec(CallContext ctx, StreamClient& client, ExecRequest request,
                                                             ChannelStreamOptions options) {
  auto target = exec_target(request);
  // A request that gives no valid target fails here, before a connection is made.
  if (!target) co_return std::move(target).error();
  co_return co_await async_open(std::move(ctx), client, std::move(*target), kExecProtocols, options);
}

asio::awaitable<Result<ExecSession>> ExecSession::async_attach(CallContext ctx, StreamClient& client,
                                                               AttachRequest request, ChannelStreamOptions options) {
  auto target = attach_target(request);
  if (!target) co_return std::move(target).error();
  co_return co_await async_open(std::move(ctx), client, std::move(*target), kExecProtocols, options);
}

ChannelProtocol ExecSession::protocol() const { return stream_->protocol(); }

asio::awaitable<Status> ExecSession::async_write_input(std::string_view bytes) {
  co_return co_await stream_->async_write(channel(ExecChannel::input), bytes);
}

asio::awaitable<Status> ExecSession::async_close_input() {
  // Checked before input_closed_, so under v4 each call reports the error and the flag stays
  // false.
  if (!supports_channel_close(stream_->protocol())) {
    co_return Error::from_code(StreamErrc::close_unsupported, stream_->description() + ": " +
                                                                  std::string(protocol_name(stream_->protocol())) +
                                                                  " cannot end the input alone");
  }
  if (input_closed_) co_return Status{};
  // Set before the write is awaited, so a second call made while the first is suspended sends no
  // second signal.
  input_closed_ = true;
  // The payload of a close signal is the number of the channel to close, a single byte. The
  // variable lives in the coroutine frame, so the view of it stays good across the await.
  const char which = static_cast<char>(channel(ExecChannel::input));
  co_return co_await stream_->async_write(kCloseChannelSignal, std::string_view(&which, 1));
}

asio::awaitable<Status> ExecSession::async_resize(TerminalSize size) {
  co_return co_await stream_->async_write(channel(ExecChannel::resize), encode_terminal_size(size));
}

asio::awaitable<Result<ExecEvent>> ExecSession::async_next() {
  for (;;) {
    // Once the end is known the stream is not read again; the stored status is copied out, not
    // moved, so that it can be given repeatedly.
    if (exit_) {
      ExecEvent end;
      end.kind = ExecEvent::Kind::exited;
      end.status = *exit_;
      co_return end;
    }
    auto message = co_await stream_->async_read();
    if (!message) co_return std::move(message).error();
    // An empty optional is the orderly end of the stream, unlike the error above, which leaves
    // exit_ unset.
    if (!*message) {
      // The status may in principle come in several messages, so it is read
      // whole when the stream ends.
      if (status_bytes_.empty()) {
        ExitStatus lost;
        lost.error = Error::from_code(StreamErrc::no_exit_status,
                                      stream_->description() + ": the stream ended before the command's status");
        exit_ = std::move(lost);
      } else {
        exit_ = decode_exec_status(status_bytes_);
      }
      co_await stream_->async_close();
      // Back to the top, where exit_ is now set and becomes the exited event.
      continue;
    }
    auto frame = decode_channel_frame(**message);
    // Messages without a channel byte or without payload carry nothing for the caller, so they
    // never become empty events.
    if (!frame || frame->payload.empty()) continue;
    switch (static_cast<ExecChannel>(frame->channel)) {
      case ExecChannel::output:
      case ExecChannel::error_output: {
        ExecEvent event;
        event.kind =
            frame->channel == channel(ExecChannel::output) ? ExecEvent::Kind::output : ExecEvent::Kind::error_output;
        event.data.assign(frame->payload);
        co_return event;
      }
      case ExecChannel::status:
        // Nothing is returned yet: output arriving after a status message is still delivered
        // before the exit.
        status_bytes_.append(frame->payload);
        break;
      default:
        co_return Error::from_code(
            StreamErrc::malformed_frame,
            stream_->description() + ": message on unexpected channel " + std::to_string(frame->channel));
    }
  }
}

void ExecSession::abort() { stream_->abort(); }

}  // namespace lumavane::kube
