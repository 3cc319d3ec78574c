// A child process (kubectl) with its standard output, and optionally its
// standard input, on pipes; stderr to /dev/null. Killed and reaped when dropped.
#pragma once

#include <sys/types.h>

#include <regex>
#include <string>
#include <vector>

namespace lumavane::bench {

class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, bool with_input = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  int out() const { return out_; }
  int in() const { return in_; }

  // Reads standard output until it matches `pattern`; its first group.
  std::string wait_for(const std::regex& pattern);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
};

}  // namespace lumavane::bench
