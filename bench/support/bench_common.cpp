/*
 * Groundwork for the benchmark programs: command lines, figures, readings from /proc and reply
 * lines from a file descriptor. The /proc readers take what is there at that moment, so a process
 * that has gone shows up as an empty list or -1. A program names itself first, because failure
 * reports, including the one parse_args may print, take their prefix from one file-wide pointer.
 * ReplyReader keeps unread bytes between calls, and read_reply wraps it for a single exchange.
 */
#include "bench_common.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include <poll.h>
#include <unistd.h>

namespace lumavane::bench {

namespace {
// Only the pointer is kept, so the name given to set_program_name must outlive every later report;
// a string literal does.
const char* program_name = "bench";
}

std::string make_home(const std::string& kubeconfig, const std::string& tag) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("lumavane-" + tag + "-" + std::to_string(::getpid()));
  const fs::path clusters = home / ".lumavane" / "clusters";
  fs::create_directories(clusters);
  fs::permissions(home / ".lumavane", fs::perms::owner_all);
  fs::copy_file(kubeconfig, clusters / "bench.yaml", fs::copy_options::overwrite_existing);
  return home.string();
}

std::vector<int> children_of(int pid) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (int child; children >> child;) out.push_back(child);
  }
  return out;
}

int child_named(int pid, std::string_view name) {
  for (const int child : children_of(pid)) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string command;
    std::getline(comm, command);
    if (command.find(name) != std::string::npos) return child;
  }
  return -1;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Needs at least one value; four values give index 2, the third smallest.
  return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  // Ten values at p = 0.95 give ceil(9.5) = 10, hence index 9; the clamp keeps p = 0 at the
  // smallest value.
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

std::string join(const std::vector<double>& v, const char* format) {
  std::string out;
  for (double x : v) {
    char b[32];
    std::snprintf(b, sizeof(b), format, x);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void set_program_name(const char* name) { program_name = name; }

int fail(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program_name, why.c_str());
  return 1;
}

bool parse_args(int argc, char** argv, std::string& env_file,
                std::initializer_list<std::pair<const char*, int*>> numbers,
                std::initializer_list<std::pair<const char*, bool*>> switches, MissingValue missing) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = std::find_if(numbers.begin(), numbers.end(), [&](const auto& n) { return a == n.first; });
    auto on = std::find_if(switches.begin(), switches.end(), [&](const auto& s) { return a == s.first; });
    if (number != numbers.end() && i + 1 >= argc && missing == MissingValue::exit) {
      fail(a + " needs a value");
      std::exit(2);
    }
    // A number flag at the end that did not exit above falls through to the last branch and
    // becomes a usage error. atoi turns text that is no number into 0, so callers have to check
    // the range themselves.
    if (number != numbers.end() && i + 1 < argc) {
      *number->second = std::atoi(argv[++i]);
    } else if (on != switches.end()) {
      *on->second = true;
    } else if (env_file.empty() && a.rfind("--", 0) != 0) {
      // env_file must come in empty, or the first plain argument already counts as a second one
      // and is refused.
      env_file = a;
    } else {
      env_file.clear();
      return false;
    }
  }
  return !env_file.empty();
}

int usage(const std::string& text) {
  std::fprintf(stderr, "usage: %s\n", text.c_str());
  return 2;
}

void write_container_log(const std::string& path, int lines) {
  std::ofstream out(path);
  for (int i = 1; i <= lines; ++i) {
    char line[160];
    std::snprintf(line, sizeof(line),
                  "2024-05-01T10:00:00.000000000Z stdout F bench line %07d GET /api/items?page=%d 200 12ms\n", i,
                  i % 97);
    out << line;
  }
}

long status_kb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The key has to include the colon, because atol starts right behind it and skips only blanks.
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  }
  return -1;
}

bool ReplyReader::next(std::string& line, std::chrono::milliseconds limit) {
  static constexpr std::string_view notification = R"({"jsonrpc":"2.0","method":)";
  const auto until = std::chrono::steady_clock::now() + limit;
  std::vector<char> chunk(1 << 20);
  for (;;) {
    // Bytes before searched_ are known to hold no line feed. Lines already buffered are handed out
    // before the time limit is looked at, so several replies from one read need no further poll.
    if (auto end = buffer_.find('\n', searched_); end != std::string::npos) {
      line.assign(buffer_, 0, end);
      buffer_.erase(0, end + 1);
      searched_ = 0;
      if (line.compare(0, notification.size(), notification) == 0) continue;
      return true;
    }
    searched_ = buffer_.size();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    ssize_t n = ::read(fd_, chunk.data(), chunk.size());
    if (n <= 0) return false;
    buffer_.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

bool read_reply(int fd, std::string& out, std::chrono::seconds limit) {
  // The reader takes over the bytes already in out and is destroyed on return with anything behind
  // the reply, so this suits one request at a time.
  ReplyReader reader(fd, std::move(out));
  out.clear();
  if (!reader.next(out, limit)) return false;
  out.push_back('\n');
  return true;
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace lumavane::bench
