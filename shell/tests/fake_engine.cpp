// A stand-in engine for the supervisor's tests. It speaks the engine's line
// protocol and behaves as the request's method asks:
//   handshake             the engine's handshake answer (FAKE_ENGINE_HANDSHAKE:
//                         "silent" never answers, "missing" answers -32601)
//   echo                  result = params, members written in reverse order
//   delayed {ms, value}   answers `value` after ms, so replies come out of order
//   silent                never answers
//   fail {error}          answers with "error": the given value
//   exit {code, ms}       ends with `code` after ms
//   raw {lines, hex}      writes the given lines (hex: raw bytes) to standard output
//   stderr {lines}        writes the given lines to standard error
//   hold {until, heir}    stops reading standard input; says "held" (a notification)
//                         once the pipe in front of it is full, and ends (exit code
//                         0) once the file `until` exists. With `heir` a child keeps
//                         the input open after that, until the file is gone again.
//   anything else         -32601 "Method '...' not found"
// Environment: FAKE_ENGINE_EXIT_AFTER_MS / FAKE_ENGINE_EXIT_CODE end the
// process by themselves; FAKE_ENGINE_RECORD names a file that receives every
// input line; FAKE_ENGINE_STARTS one that receives the steady clock's count
// (nanoseconds, the same in every process) when each instance starts;
// FAKE_ENGINE_STREAM_PORT is reported by the handshake.
// End of standard input ends the process with exit code 0.

#include <boost/json.hpp>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace json = boost::json;

namespace {

std::mutex out_mutex;

void write_stdout(const std::string& text) {
  std::lock_guard lock(out_mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

json::object reversed(const json::object& object) {
  json::object out;
  for (auto it = object.end(); it != object.begin();) {
    --it;
    out.emplace(it->key(), it->value());
  }
  return out;
}

// Members in the order the real engine writes them: jsonrpc, id, result/error.
std::string reply_line(const json::value& id, const char* member, const json::value& value) {
  json::object reply;
  reply.emplace("jsonrpc", "2.0");
  reply.emplace("id", id);
  reply.emplace(member, value);
  return json::serialize(reply) + "\n";
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void hold(const std::string& until, bool heir) {
  using namespace std::chrono_literals;
  if (heir && ::fork() == 0) {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    // Bounded, so a test that never removes the file leaves nothing behind for long.
    for (int i = 0; i < 6000 && !exists(until); ++i) std::this_thread::sleep_for(10ms);
    for (int i = 0; i < 6000 && exists(until); ++i) std::this_thread::sleep_for(10ms);
    std::_Exit(0);
  }
  // Full means every page of the pipe is taken; the first one may be partly
  // read already, so a full pipe holds more than its size less one page.
  const int capacity = ::fcntl(STDIN_FILENO, F_GETPIPE_SZ);
  const int full = capacity - static_cast<int>(::sysconf(_SC_PAGESIZE));
  bool said = false;
  while (!exists(until)) {
    int unread = 0;
    if (!said && capacity > 0 && ::ioctl(STDIN_FILENO, FIONREAD, &unread) == 0 && unread > full) {
      write_stdout("{\"jsonrpc\":\"2.0\",\"method\":\"held\"}\n");
      said = true;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::fflush(stdout);
  std::_Exit(0);
}

void handle(const json::object& request) {
  const json::value id = request.contains("id") ? request.at("id") : json::value(nullptr);
  const std::string method = request.contains("method") ? std::string(request.at("method").as_string()) : "";
  const json::value params = request.contains("params") ? request.at("params") : json::value(nullptr);
  const json::object no_members;
  const json::object& p = params.is_object() ? params.get_object() : no_members;

  if (method == "handshake") {
    const std::string mode = env("FAKE_ENGINE_HANDSHAKE", "normal");
    if (mode == "silent") return;
    if (mode == "missing") {
      write_stdout(
          reply_line(id, "error", json::object{{"message", "Method 'handshake' not found"}, {"code", -32601}}));
      return;
    }
    json::object result{{"engineVersion", "0.1.0"},
                        {"protocolVersion", "1.0.0"},
                        {"status", "ready"},
                        {"supportedApiVersions", json::array{"v1"}},
                        {"streamToken", "secret-stream-token"},
                        {"streamPort", std::atoi(env("FAKE_ENGINE_STREAM_PORT", "4242").c_str())}};
    write_stdout(reply_line(id, "result", reversed(result)));
  } else if (method == "echo") {
    write_stdout(reply_line(id, "result", params.is_object() ? json::value(reversed(p)) : params));
  } else if (method == "delayed") {
    const auto ms = p.at("ms").to_number<int>();
    const json::value value = p.contains("value") ? p.at("value") : json::value(nullptr);
    std::thread([id, ms, value] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      write_stdout(reply_line(id, "result", value));
    }).detach();
  } else if (method == "silent") {
  } else if (method == "fail") {
    write_stdout(reply_line(id, "error", p.at("error")));
  } else if (method == "exit") {
    const int code = p.contains("code") ? p.at("code").to_number<int>() : 0;
    const int ms = p.contains("ms") ? p.at("ms").to_number<int>() : 0;
    std::thread([code, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      std::fflush(stdout);
      std::_Exit(code);
    }).detach();
  } else if (method == "raw") {
    std::string text;
    if (p.contains("lines"))
      for (const auto& line : p.at("lines").as_array()) text += std::string(line.as_string()) + "\n";
    if (p.contains("hex")) text += from_hex(std::string(p.at("hex").as_string()));
    write_stdout(text);
    if (!id.is_null()) write_stdout(reply_line(id, "result", "written"));
  } else if (method == "hold") {
    hold(std::string(p.at("until").as_string()), p.contains("heir") && p.at("heir").as_bool());
  } else if (method == "stderr") {
    for (const auto& line : p.at("lines").as_array()) std::cerr << std::string(line.as_string()) << "\n";
    std::cerr.flush();
    write_stdout(reply_line(id, "result", "written"));
  } else {
    write_stdout(
        reply_line(id, "error", json::object{{"message", "Method '" + method + "' not found"}, {"code", -32601}}));
  }
}

}  // namespace

int main() {
  if (const std::string path = env("FAKE_ENGINE_STARTS"); !path.empty()) {
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    std::ofstream(path, std::ios::app) << now.count() << std::endl;
  }
  if (const std::string after = env("FAKE_ENGINE_EXIT_AFTER_MS"); !after.empty()) {
    const int code = std::atoi(env("FAKE_ENGINE_EXIT_CODE", "1").c_str());
    std::thread([ms = std::stoi(after), code] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      std::_Exit(code);
    }).detach();
  }
  std::ofstream record;
  if (const std::string path = env("FAKE_ENGINE_RECORD"); !path.empty()) record.open(path, std::ios::app);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (record.is_open()) record << line << std::endl;
    json::error_code ec;
    json::value request = json::parse(line, ec);
    if (ec || !request.is_object()) continue;
    handle(request.get_object());
  }
  std::fflush(stdout);
  std::_Exit(0);
}
