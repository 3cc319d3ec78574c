/*
 * Starts a program with its standard streams on pipes and lets a test write to it, read its output
 * by lines, signal it and wait for its end. Standard output is read on the caller's thread, with
 * bytes past the current line kept in pending_. Standard error, when captured, is drained by a
 * thread of its own into log_, which log_mu_ guards. wait() reaps the child once, stores the
 * status and joins that thread, so the log is whole afterwards.
 */
#include "engine_process.hpp"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumavane::engine::testing {

namespace {

void make_pipe(int fds[2]) {
  // Close-on-exec keeps the parent's pipe ends out of the child; the copies that dup2 makes on 0,
  // 1 and 2 do not carry the flag and stay open.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

EngineProcess::EngineProcess(Options options) {
  // A write to an engine that has gone must fail, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2] = {-1, -1};
  make_pipe(in);
  make_pipe(out);
  if (options.capture_stderr) make_pipe(err);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (options.capture_stderr) {
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec, so without this the child would inherit the
  // SIG_IGN set above for SIGPIPE.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  // argv points into these strings, so they must stay unchanged until posix_spawn returns.
  std::vector<std::string> argv_text{options.binary};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, options.binary.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(out[1]);
  // If the parent kept this write end, the log reader would never see the end of the pipe and the
  // join in wait() would hang.
  if (options.capture_stderr) ::close(err[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + options.binary);
  in_ = in[1];
  out_ = out[0];
  if (options.capture_stderr) {
    err_ = err[0];
    log_reader_ = std::thread([this] {
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(err_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::lock_guard lock(log_mu_);
        log_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
}

EngineProcess::~EngineProcess() {
  // Once the status is known the child has been reaped and its pid may belong to another process,
  // so it must not be signalled.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait(10s);
  }
  close_stdin();
  close_stdout();
  if (log_reader_.joinable()) log_reader_.join();
  if (err_ >= 0) ::close(err_);
}

bool EngineProcess::send(std::string_view bytes) {
  // A pipe may take only part of the bytes, so the rest is offered again until none is left.
  while (!bytes.empty()) {
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void EngineProcess::close_stdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void EngineProcess::close_stdout() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

// Buffered lines come first, even with no time left. One read may bring several: after "a\nb\nc"
// this call returns "a", the next returns "b" without reading, and "c" waits for its line feed.
// The deadline is fixed at the start, so partial reads do not extend it.
std::optional<std::string> EngineProcess::read_line(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto lf = pending_.find('\n'); lf != std::string::npos) {
      auto line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[65536];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

void EngineProcess::signal(int sig) { ::kill(pid_, sig); }

// Polls every 2ms, since waitpid itself has no time limit. The stored status answers later calls,
// because a child can be reaped only once.
std::optional<int> EngineProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
      // The log is complete once the pipe reaches its end.
      if (log_reader_.joinable()) log_reader_.join();
      return status_;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
}

std::string EngineProcess::log() const {
  std::lock_guard lock(log_mu_);
  return log_;
}

}  // namespace lumavane::engine::testing
