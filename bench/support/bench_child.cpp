/*
 * Starts a program with its output, and on request its input, connected to pipes, lets the caller
 * read until an expected text appears, and ends and reaps the process on destruction.
 */
#include "bench_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace lumavane::bench {

Child::Child(const std::vector<std::string>& argv, bool with_input) {
  int out[2], in[2] = {-1, -1};
  if (pipe(out) != 0 || (with_input && pipe(in) != 0)) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (with_input) {
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end, or reads from out_ would never see end of file
  // after the child exits.
  close(out[1]);
  if (with_input) close(in[0]);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  out_ = out[0];
  in_ = in[1];
}

Child::~Child() {
  // Input first: a child reading it sees its end.
  if (in_ >= 0) close(in_);
  kill(pid_, SIGTERM);
  int status = 0;
  // Blocks until the child is gone, so a child that ignores SIGTERM holds up the destructor.
  waitpid(pid_, &status, 0);
  close(out_);
}

std::string Child::wait_for(const std::regex& pattern) {
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = read(out_, buf, sizeof(buf));
    if (n <= 0) throw std::runtime_error("kubectl ended before it was ready: " + text);
    text.append(buf, static_cast<std::size_t>(n));
    std::smatch m;
    // Matched against all text so far, so a pattern split across reads is still found. Output read
    // beyond the match is discarded.
    if (std::regex_search(text, m, pattern)) return m[1];
  }
}

}  // namespace lumavane::bench
