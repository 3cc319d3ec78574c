// The tests' own kubectl and harness commands, run with patience for a slow
// cluster: a command that fails for a reason that passes (a time-out, a
// refused or reset connection, a 5xx) runs again, up to about two minutes in
// all; any other failure, and every success, comes back at once. Never for
// the engine's own answers, which are what the tests judge.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumavane::test_cluster {

inline constexpr std::chrono::seconds kClusterPatience{120};

// The texts of testing/support/transient_failures.txt.
struct FailureTexts {
  std::vector<std::string> retry;   // the server or the way to it was slow or away
  std::vector<std::string> answer;  // the server answered about the request itself
};

// Lines "retry TEXT" and "final TEXT"; others are comments.
inline FailureTexts parse_failure_texts(std::istream& in) {
  FailureTexts texts;
  for (std::string line; std::getline(in, line);) {
    if (line.size() <= 6) continue;
    if (line.rfind("retry ", 0) == 0) texts.retry.push_back(line.substr(6));
    if (line.rfind("final ", 0) == 0) texts.answer.push_back(line.substr(6));
  }
  return texts;
}

// What a failed command printed is worth another try: it holds a passing
// failure and no answer about the request.
inline bool failure_passes(std::string_view output, const FailureTexts& texts) {
  const auto holds = [&](const std::vector<std::string>& list) {
    for (const auto& t : list) {
      if (output.find(t) != std::string_view::npos) return true;
    }
    return false;
  };
  return !holds(texts.answer) && holds(texts.retry);
}

// What a shell command printed on its standard output and (unless it sent
// it elsewhere itself) its standard error, its pclose status, and how many
// runs it took.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
  int attempts = 0;
};

inline CommandRun run_once(const std::string& command) {
  CommandRun r;
  r.attempts = 1;
  const char* dir = std::getenv("TMPDIR");
  std::string err_file = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/lumavane-command.XXXXXX";
  const int fd = ::mkstemp(err_file.data());
  if (fd < 0) {
    r.err = "cannot make a file for the standard error of: " + command;
    return r;
  }
  ::close(fd);
  FILE* p = ::popen(("{ " + command + "\n} 2>'" + err_file + "'").c_str(), "r");
  if (p != nullptr) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    r.status = ::pclose(p);
    std::ifstream in(err_file);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    r.err = "cannot run: " + command;
  }
  ::unlink(err_file.c_str());
  return r;
}

// The command is run as a whole each time, so input it pipes in itself
// (printf ... | kubectl apply -f -) is given again.
inline CommandRun run_patiently(const std::string& command, const FailureTexts& texts,
                                std::chrono::steady_clock::duration patience = kClusterPatience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::chrono::milliseconds pause{1000};
  int attempts = 0;
  for (;;) {
    auto r = run_once(command);
    r.attempts = ++attempts;
    if (r.status == 0 || !failure_passes(r.out + r.err, texts) ||
        std::chrono::steady_clock::now() + pause >= deadline) {
      return r;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds{4000});
  }
}

}  // namespace lumavane::test_cluster
