#pragma once
// A command started in a container (exec) or the main process of one
// (attach), driven by coroutines: write its input, resize its terminal, end
// its input, and read what it writes until it ends. v5.channel.k8s.io is
// offered first and v4.channel.k8s.io after it; the server picks. Only v5 can
// end the input on its own; under v4 the input ends with the whole stream.
//
// One coroutine reads (async_next) while others write; writes go out one
// after another. Everything runs on the client's executor.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/streams/channel_frame.hpp"
#include "kube/streams/channel_stream.hpp"
#include "kube/streams/exec_status.hpp"
#include "kube/streams/stream_client.hpp"
#include "kube/streams/stream_requests.hpp"

namespace lumavane::kube {

struct ExecEvent {
  enum class Kind {
    output,        // bytes on standard output (with a terminal: everything)
    error_output,  // bytes on standard error
    exited,        // the command ended; `status` says how
  };
  Kind kind = Kind::output;
  std::string data;
  ExitStatus status;
};

class ExecSession {
 public:
  static boost::asio::awaitable<Result<ExecSession>> async_exec(CallContext ctx, StreamClient& client,
                                                                ExecRequest request, ChannelStreamOptions options);
  static boost::asio::awaitable<Result<ExecSession>> async_attach(CallContext ctx, StreamClient& client,
                                                                  AttachRequest request, ChannelStreamOptions options);
  // The building block of both: `target` from exec_target or attach_target,
  // the protocols to offer, most preferred first.
  static boost::asio::awaitable<Result<ExecSession>> async_open(CallContext ctx, StreamClient& client,
                                                                std::string target,
                                                                std::vector<ChannelProtocol> offered,
                                                                ChannelStreamOptions options);

  // Without options. (Coroutines take no default arguments: GCC 12 destroys
  // such arguments twice.)
  static boost::asio::awaitable<Result<ExecSession>> async_exec(CallContext ctx, StreamClient& client,
                                                                ExecRequest request) {
    return async_exec(std::move(ctx), client, std::move(request), ChannelStreamOptions{});
  }
  static boost::asio::awaitable<Result<ExecSession>> async_attach(CallContext ctx, StreamClient& client,
                                                                  AttachRequest request) {
    return async_attach(std::move(ctx), client, std::move(request), ChannelStreamOptions{});
  }

  ExecSession(ExecSession&&) noexcept;
  ExecSession& operator=(ExecSession&&) noexcept;
  ~ExecSession();

  ChannelProtocol protocol() const;

  boost::asio::awaitable<Status> async_write_input(std::string_view bytes);
  // The command sees the end of its input (v5); StreamErrc::close_unsupported under v4.
  boost::asio::awaitable<Status> async_close_input();
  boost::asio::awaitable<Status> async_resize(TerminalSize size);

  // The next output, or the command's end (and the same end on every later
  // call). A failure of the stream itself (deadline, cancellation, lost
  // connection) is an error.
  boost::asio::awaitable<Result<ExecEvent>> async_next();

  // Ends the session at once; the command's fate is the server's to decide.
  void abort();

 private:
  explicit ExecSession(std::unique_ptr<ChannelStream> stream);

  std::unique_ptr<ChannelStream> stream_;
  std::string status_bytes_;
  std::optional<ExitStatus> exit_;
  bool input_closed_ = false;
};

}  // namespace lumavane::kube
