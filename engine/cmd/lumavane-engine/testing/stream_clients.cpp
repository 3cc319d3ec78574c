/*
 * Drives the engine's stream server as its clients would, and looks at processes from outside
 * through /proc. AdminEngine starts the engine, learns the stream port and token from the
 * handshake, imports a kubeconfig and builds the request targets that carry the token. Terminal
 * opens an exec target as a WebSocket, and FollowedLog opens a logs target as a plain HTTP event
 * stream. Both can then leave in a chosen way, so that a test can compare what the engine still
 * holds afterwards.
 */
#include "testing/stream_clients.hpp"

#include <sys/socket.h>
#include <sys/wait.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>

namespace lumavane::engine::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

const char* const trusted_origin = "lumavane://localhost";

void limit_reads(tcp::socket& socket) {
  timeval limit{20, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

tcp::endpoint loopback(int port) { return {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}; }

}  // namespace

const char* name_of(Leave leave) {
  switch (leave) {
    case Leave::close_frame:
      return "close frame";
    case Leave::fin:
      return "socket closed";
    case Leave::reset:
      return "connection reset";
  }
  return "";
}

// Lingering for zero seconds makes close drop unsent data and send a reset. The other values take
// the plain close, which ends the connection in the normal way.
void leave_socket(tcp::socket& socket, Leave leave) {
  if (leave == Leave::reset) {
    linger hard{1, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  boost::system::error_code ignored;
  socket.close(ignored);
}

// The state letter follows the program name, which is in parentheses and may itself contain some,
// so the last one is searched for. In "42 (a) b) S 1" it is at index 8 and the state, S, at index
// 10. A zombie (Z) counts as not running, as does a pid without a stat file.
bool process_runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Gives 0 when the directory cannot be opened, as for a process that has gone.
std::size_t descriptors_of(pid_t pid) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
    ++n;
  }
  return n;
}

// Returns an empty string on success, otherwise the step that failed and what was read. The
// handshake must come first, since it supplies the port and token that the targets and clients
// need.
std::string AdminEngine::start(const std::string& binary, const std::string& admin_kubeconfig) {
  // Only the imported kubeconfig may name a context.
  for (const char* v : {"KUBECONFIG", "USERPROFILE", "ALLUSERSPROFILE", "PROGRAMDATA"}) unsetenv(v);
  process_.emplace(EngineProcess::Options{binary, {}});
  process_->send(R"({"jsonrpc":"2.0","id":1,"method":"handshake"})"
                 "\n");
  // Expects streamToken right after streamPort in the reply, as 64 lowercase hex digits.
  static const std::regex handshake_reply(R"re(.*"streamPort":([0-9]+),"streamToken":"([0-9a-f]{64})".*)re");
  auto line = process_->read_line(60s);
  std::smatch m;
  if (!line || !std::regex_match(*line, m, handshake_reply)) return "handshake: " + line.value_or("no reply");
  port_ = std::stoi(m[1].str());
  token_ = m[2].str();

  std::ifstream admin(admin_kubeconfig);
  const std::string yaml((std::istreambuf_iterator<char>(admin)), std::istreambuf_iterator<char>());
  // Serializing escapes the line feeds of the YAML, which keeps the request on one line as the
  // protocol needs.
  boost::json::object import{{"jsonrpc", "2.0"},
                             {"id", 2},
                             {"method", "clusters.importKubeconfig"},
                             {"params", {{"rawYaml", yaml}, {"name", "admin"}}}};
  process_->send(boost::json::serialize(import) + "\n");
  for (;;) {
    auto reply = process_->read_line(60s);
    if (!reply) return "import: no reply\n" + process_->log();
    // Other lines, such as notifications, may come before the reply and are skipped.
    if (reply->find(R"("id":2)") == std::string::npos) continue;
    // The import must make this context the active one, because exec_target and logs_target name
    // it.
    if (reply->find(R"("activeContext":"lumavane-admin")") == std::string::npos) return "import: " + *reply;
    return {};
  }
}

// The arguments go into the query unescaped, so they must be names that need no URL encoding.
std::string AdminEngine::exec_target(const std::string& ns, const std::string& pod,
                                     const std::string& container) const {
  return "/api/stream/exec?token=" + token_ + "&namespace=" + ns + "&context=lumavane-admin&pod=" + pod +
         "&container=" + container + "&shell=/bin/sh";
}

std::string AdminEngine::logs_target(const std::string& ns, const std::string& pod,
                                     const std::string& container) const {
  return "/api/stream/logs?token=" + token_ + "&namespace=" + ns + "&context=lumavane-admin&pod=" + pod +
         "&container=" + container + "&follow=true";
}

// Closing standard input is the request to stop. Returns an empty string for exit status 0, or
// when no engine is running, otherwise the reason followed by the log. An engine that outlasts the
// limit is killed and reaped first, so the log is read after its end.
std::string AdminEngine::end(std::chrono::milliseconds limit) {
  if (!process_) return {};
  process_->close_stdin();
  const auto status = process_->wait(limit);
  std::string failure;
  if (!status) {
    failure = "still running";
    process_->signal(SIGKILL);
    process_->wait(10s);
  } else if (WIFSIGNALED(*status)) {
    failure = "ended by signal " + std::to_string(WTERMSIG(*status));
  } else if (WEXITSTATUS(*status) != 0) {
    failure = "exit status " + std::to_string(WEXITSTATUS(*status));
  }
  if (!failure.empty()) failure += "\n" + process_->log();
  process_.reset();
  return failure;
}

Terminal::Terminal(int port, const std::string& target) : ws_(io_) {
  ws_.next_layer().connect(loopback(port), error_);
  if (error_) return;
  limit_reads(ws_.next_layer());
  // Has to be set before the handshake, as it adds the Origin header to the upgrade request.
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.set(beast::http::field::origin, trusted_origin); }));
  ws_.handshake("127.0.0.1", target, error_);
}

// The shell replaces $$ by its own pid. If the terminal echoes the typed command, that text does
// not match, because "$$" is no digit; the answer "shell-pid-123" does and gives 123. Returns 0
// once a write or read fails.
int Terminal::shell_pid() {
  ws_.text(true);
  ws_.write(asio::buffer(std::string("echo shell-pid-$$\n")), error_);
  static const std::regex said("shell-pid-([0-9]+)");
  std::smatch m;
  while (!error_) {
    if (std::regex_search(output_, m, said)) return std::stoi(m[1].str());
    beast::flat_buffer buffer;
    ws_.read(buffer, error_);
    output_ += beast::buffers_to_string(buffer.data());
  }
  return 0;
}

void Terminal::leave(Leave how) {
  if (how == Leave::close_frame) {
    // Sends the close frame and waits for the peer's; the other ways drop the TCP connection
    // underneath without one.
    ws_.close(websocket::close_code::going_away, error_);
    return;
  }
  leave_socket(ws_.next_layer(), how);
}

FollowedLog::FollowedLog(int port, const std::string& target) : socket_(io_) {
  boost::system::error_code ec;
  socket_.connect(loopback(port), ec);
  if (ec) return;
  limit_reads(socket_);
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nOrigin: " + trusted_origin + "\r\n\r\n";
  asio::write(socket_, asio::buffer(request), ec);
  std::array<char, 4096> buf{};
  // Text is gathered in seen_, so the marker is found even when it is split between two reads.
  // open_ becomes true only if it came without an error.
  while (!ec && seen_.find("event: init") == std::string::npos) {
    const auto n = socket_.read_some(asio::buffer(buf), ec);
    seen_.append(buf.data(), n);
  }
  open_ = !ec;
}

// Plain HTTP has no close frame, so that choice is treated as fin.
void FollowedLog::leave(Leave how) { leave_socket(socket_, how == Leave::close_frame ? Leave::fin : how); }

}  // namespace lumavane::engine::testing
