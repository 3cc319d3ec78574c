/*
 * Answers "handshake" with the engine's versions, a fixed "ready" status and whatever the stream
 * server reports at that moment. The port and token are read anew on each call, so registering the
 * method does not fix them.
 */
#include "core_handlers.hpp"

#include "engine_version.hpp"
#include "ipc/handshake.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"

namespace lumavane::engine {

namespace asio = boost::asio;

namespace {

// Nothing of the request changes the answer; the versions are only logged.
asio::awaitable<ipc::HandlerReply> handshake(ipc::Server& server, const stream::StreamServer& streams,
                                             std::string params) {
  // A member of the wrong type is left empty and the others are kept: a clientVersion of 5 is
  // logged as an empty version.
  auto p = json::decode_lenient<ipc::HandshakeParams>(params);
  server.Log("Handshake received from client version: {} (protocol {})", p.clientVersion, p.protocolVersion);
  ipc::HandshakeResult result;
  result.engineVersion = std::string(engine_version);
  result.protocolVersion = std::string(ipc::protocol_version);
  result.status = "ready";
  result.supportedApiVersions = {"v1"};
  result.streamPort = streams.GetPort();
  result.streamToken = streams.Token();
  co_return ipc::HandlerReply::with_result(json::to_value(result));
}

}  // namespace

void registerCoreHandlers(ipc::Server& server, const stream::StreamServer& streams) {
  server.Register("handshake",
                  [&server, &streams](std::string params) { return handshake(server, streams, std::move(params)); });
}

}  // namespace lumavane::engine
