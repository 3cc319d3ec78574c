// Small helpers of every benchmark program: files, shell quoting, figures,
// timing, failure reports and command lines.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumavane::bench {

std::string read_file(const std::string& path);

// `s` in single quotes for /bin/sh.
std::string quoted(const std::string& s);

// The upper median: the figures are few and the middle one is what we report.
double median(std::vector<double> v);
// The nearest-rank percentile, p in (0, 1]; 0 for no figures.
double percentile(std::vector<double> v, double p);

// Each value through `format` (a printf format for one double), space-separated.
std::string join(const std::vector<double>& v, const char* format);

double ms_since(std::chrono::steady_clock::time_point t);
double seconds_since(std::chrono::steady_clock::time_point t);

// Failure reports start with the program's name, set once in main.
void set_program_name(const char* name);
// Prints "<program>: why" on stderr; 1, the exit code of a failed run.
int fail(const std::string& why);

// What a number flag with nothing after it means.
enum class MissingValue { usage, exit };

// One ENVFILE and flags: "--name N" into an int, "--name" into a bool.
// False on anything else (usage); env_file is then empty. With
// MissingValue::exit a number flag at the end says so and exits with 2.
bool parse_args(int argc, char** argv, std::string& env_file,
                std::initializer_list<std::pair<const char*, int*>> numbers,
                std::initializer_list<std::pair<const char*, bool*>> switches = {},
                MissingValue missing = MissingValue::usage);

// The variable's value, "" when it is not set.
std::string env_or_empty(const char* name);

// Prints "usage: <text>" on stderr; 2, the exit code of a wrong command line.
int usage(const std::string& text);

// The text after a cluster benchmark's usage line.
inline constexpr const char* kEnvFileNote = "\n  ENVFILE: the env file of testing/cluster/up";

// A figure of /proc/<pid>/status in kB ("VmHWM:", "VmRSS:"); -1 when absent.
long status_kb(pid_t pid, const char* key);

// A scratch home whose engine data directory holds `kubeconfig`, as the
// desktop program and the bridge find their clusters: $TMPDIR/lumavane-<tag>-<pid>.
std::string make_home(const std::string& kubeconfig, const std::string& tag);

// The child processes of `pid`, from every thread of it.
std::vector<int> children_of(int pid);

// The first child of `pid` whose command name (/proc/<pid>/comm, at most 15
// characters) holds `name`; -1 when none.
int child_named(int pid, std::string_view name);

// The engine's reply lines from `fd`, one after another, searching only
// what each read appended; the watchers' notification lines in between are
// dropped. For replies that may come in any order (several requests on the
// wire at once).
class ReplyReader {
 public:
  explicit ReplyReader(int fd, std::string pending = {}) : fd_(fd), buffer_(std::move(pending)) {}
  // The next reply without its line feed; false when `limit` passes or the
  // output ends first.
  bool next(std::string& line, std::chrono::milliseconds limit);

 private:
  int fd_;
  std::string buffer_;
  std::size_t searched_ = 0;
};

// Reads one reply line of the engine's output from `fd` into `out` (which
// may hold its start already), line feed included; whatever follows the
// reply is dropped. False when `limit` passes or the output ends first.
bool read_reply(int fd, std::string& out, std::chrono::seconds limit);

// A CRI-format log of `lines` numbered lines, as KWOK serves a container's log.
void write_container_log(const std::string& path, int lines);

}  // namespace lumavane::bench
