#include "kubectl_runs.hpp"

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumavane::bench::live {

namespace {

// kubectl with stdout on `out` (-1: /dev/null); its pid, -1 when it did not start.
pid_t spawn_kubectl(std::vector<std::string> args, int out, int close_in_child) {
  args.insert(args.begin(), "kubectl");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (close_in_child >= 0) posix_spawn_file_actions_addclose(&actions, close_in_child);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "kubectl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

}  // namespace

KubectlWatch::KubectlWatch(std::vector<std::string> args) {
  int out[2];
  if (::pipe(out) != 0) return;
  pid_ = spawn_kubectl(std::move(args), out[1], out[0]);
  ::close(out[1]);
  if (pid_ <= 0) {
    ::close(out[0]);
    return;
  }
  reader_ = std::thread([this, fd = out[0]] {
    FILE* p = ::fdopen(fd, "r");
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p)) ++lines_;
    if (p) std::fclose(p);
  });
}

KubectlWatch::~KubectlWatch() { stop(); }

bool KubectlWatch::wait_listed(long lines, std::chrono::seconds limit) const {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + limit;
  long seen = -1;
  auto quiet_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < until) {
    const long now_lines = lines_;
    if (now_lines != seen) {
      seen = now_lines;
      quiet_since = std::chrono::steady_clock::now();
    } else if (seen >= lines && std::chrono::steady_clock::now() - quiet_since >= 500ms) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

void KubectlWatch::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
}

TimedRun run_kubectl(const std::vector<std::string>& args) {
  TimedRun run;
  run.started = std::chrono::steady_clock::now();
  const pid_t pid = spawn_kubectl(args, -1, -1);
  if (pid > 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  run.ended = std::chrono::steady_clock::now();
  return run;
}

}  // namespace lumavane::bench::live
