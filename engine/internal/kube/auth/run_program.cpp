#include "kube/auth/run_program.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/process/v2/environment.hpp>
#include <boost/process/v2/process.hpp>

#include "calls/bounded.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
namespace bp = boost::process::v2;

namespace {

class RunProgramCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "run_program"; }
  std::string message(int ev) const override {
    switch (static_cast<RunProgramErrc>(ev)) {
      case RunProgramErrc::not_found:
        return "program not found";
      case RunProgramErrc::start_failed:
        return "program could not be started";
      case RunProgramErrc::output_too_large:
        return "program output too large";
    }
    return "unknown run_program error";
  }
};

// The groups of the programs running now: an engine that ends in order ends
// them too, with whatever they started themselves. A program is entered as
// it is forked, under the same lock the ending takes, so none started at the
// moment the engine ends escapes it, and none starts after.
class RunningGroups {
 public:
  static RunningGroups& instance() {
    static RunningGroups* groups = [] {
      auto* g = new RunningGroups;  // never destroyed: the exit handler may run after static destructors
      std::atexit(end_running_programs);
      return g;
    }();
    return *groups;
  }
  // Runs `fork_program` (which returns the child's pid, or -1 with errno set)
  // and enters the child as the leader of its own group.
  template <class Fork>
  pid_t fork_entered(Fork fork_program) {
    std::lock_guard lock(mu_);
    if (ending_) {
      errno = ECANCELED;
      return -1;
    }
    const pid_t pid = fork_program();
    if (pid > 0) {
      // The child makes the group itself too; whichever comes first, it
      // exists before anyone can end it.
      ::setpgid(pid, pid);
      groups_.insert(pid);
    }
    return pid;
  }
  void remove(pid_t group) {
    std::lock_guard lock(mu_);
    groups_.erase(group);
  }

  void end_all() {
    std::lock_guard lock(mu_);
    ending_ = true;
    for (pid_t g : groups_) ::kill(-g, SIGKILL);
  }

 private:
  std::mutex mu_;
  std::set<pid_t> groups_;
  bool ending_ = false;
};

// A program started without the launchers of the process library: they
// reinitialise the engine's shared I/O context in the child, which takes its
// locks, and a lock another engine thread held at the fork never comes free
// there, so the child hangs before it runs anything. Between fork and exec
// the child makes only async-signal-safe system calls on what the parent
// prepared.
struct Started {
  pid_t pid = -1;
  int error = 0;  // errno of the failed step, in the parent or the child
};

Started start_program(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int out_fd) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return {-1, errno};
  int report[2];  // the child's errno when it cannot exec; closed by a successful exec
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(null_fd);
    return {-1, e};
  }
  const pid_t engine = ::getpid();
  sigset_t none;
  sigemptyset(&none);

  const pid_t pid = RunningGroups::instance().fork_entered([] { return ::fork(); });
  if (pid == 0) {
    // The program leads a process group of its own, which a stop ends whole,
    // and it is killed when the engine goes away, however the engine ends.
    int failed = 0;
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failed = errno;
    // The engine ended before the signal was armed.
    if (!failed && ::getppid() != engine) failed = ESRCH;
    if (!failed && (::dup2(null_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(null_fd, 2) < 0)) failed = errno;
    if (!failed) {
      ::signal(SIGPIPE, SIG_DFL);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // Nothing else of the engine's reaches the program, whatever flags it was opened with.
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      ::execve(exe.c_str(), argv.data(), envp.data());
      failed = errno;
    }
    [[maybe_unused]] auto written = ::write(report[1], &failed, sizeof failed);
    ::_exit(127);
  }
  const int fork_error = pid < 0 ? errno : 0;
  ::close(report[1]);
  ::close(null_fd);
  if (pid < 0) {
    ::close(report[0]);
    return {-1, fork_error};
  }
  int child_error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    RunningGroups::instance().remove(pid);
    return {-1, child_error};
  }
  return {pid, 0};
}

// Kills the program's whole group and reaps the program.
void end_program(bp::process& proc) {
  ::kill(-proc.id(), SIGKILL);
  boost::system::error_code ignored;
  proc.terminate(ignored);
}

struct Collected {
  boost::system::error_code ec;
  bool too_large = false;
};

// Reads standard output to its end, or until more than `max` arrived.
asio::awaitable<Collected> async_collect(asio::readable_pipe& pipe, std::string& out, std::size_t max) {
  std::array<char, 16 * 1024> buf;
  for (;;) {
    auto [ec, n] = co_await pipe.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
    out.append(buf.data(), n);
    if (out.size() > max) co_return Collected{{}, true};
    if (ec == asio::error::eof) co_return Collected{};
    if (ec) co_return Collected{ec, false};
  }
}

}  // namespace

const std::error_category& run_program_category() {
  static const RunProgramCategory category;
  return category;
}

std::error_code make_error_code(RunProgramErrc e) { return {static_cast<int>(e), run_program_category()}; }

void end_running_programs() { RunningGroups::instance().end_all(); }

asio::awaitable<Result<ProgramOutput>> async_run_program(CallContext ctx, const std::string& command,
                                                         const std::vector<std::string>& args,
                                                         const std::vector<std::string>& env, std::size_t max_output) {
  if (auto e = ctx.err()) co_return *e;
  auto ex = co_await asio::this_coro::executor;

  bp::filesystem::path exe;
  if (command.find('/') != std::string::npos) {
    exe = command;
  } else {
    exe = bp::environment::find_executable(command);
    if (exe.empty()) co_return Error::from_code(RunProgramErrc::not_found);
  }

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    co_return Error::from_code(RunProgramErrc::start_failed, make_error_code(RunProgramErrc::start_failed).message() +
                                                                 ": " + std::system_category().message(errno));
  }
  asio::readable_pipe out_pipe(ex, out[0]);
  const Started started = start_program(exe.string(), args, env, out[1]);
  ::close(out[1]);
  if (started.pid < 0) {
    if (started.error == ENOENT) co_return Error::from_code(RunProgramErrc::not_found);
    co_return Error::from_code(RunProgramErrc::start_failed, make_error_code(RunProgramErrc::start_failed).message() +
                                                                 ": " + std::system_category().message(started.error));
  }
  bp::process proc(ex, started.pid);

  const pid_t group = proc.id();
  struct Forget {
    pid_t group;
    ~Forget() { RunningGroups::instance().remove(group); }
  } forget{group};

  ProgramOutput result;
  using namespace asio::experimental::awaitable_operators;
  auto outcome = co_await (async_collect(out_pipe, result.out, max_output) || async_wait_done(ctx));
  if (outcome.index() == 1 || std::get<0>(outcome).too_large || std::get<0>(outcome).ec) {
    // Killed and reaped at once: nothing of a stopped run is kept.
    end_program(proc);
    if (outcome.index() == 1) {
      if (auto e = ctx.err()) co_return *e;
      co_return cancelled_error();
    }
    if (std::get<0>(outcome).too_large) co_return Error::from_code(RunProgramErrc::output_too_large);
    co_return Error::wrap(Error::from_code(std::error_code(std::get<0>(outcome).ec.value(), std::system_category())),
                          "reading program output");
  }

  // Output ended; the program normally exits right after, but it is held to
  // the same deadline.
  auto waited = co_await (proc.async_wait(asio::as_tuple(asio::use_awaitable)) || async_wait_done(ctx));
  if (waited.index() == 1) {
    end_program(proc);
    if (auto e = ctx.err()) co_return *e;
    co_return cancelled_error();
  }
  auto [wait_ec, code] = std::get<0>(waited);
  if (wait_ec) {
    co_return Error::wrap(Error::from_code(std::error_code(wait_ec.value(), std::system_category())),
                          "waiting for program");
  }
  result.exit_code = code;
  co_return result;
}

}  // namespace lumavane::kube
