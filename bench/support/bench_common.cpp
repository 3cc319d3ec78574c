#include "bench_common.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumavane::bench {

namespace {
const char* program_name = "bench";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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
    if (number != numbers.end() && i + 1 < argc) {
      *number->second = std::atoi(argv[++i]);
    } else if (on != switches.end()) {
      *on->second = true;
    } else if (env_file.empty() && a.rfind("--", 0) != 0) {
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

}  // namespace lumavane::bench
