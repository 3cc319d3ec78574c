// Terminals and followed logs opened together and abandoned together: what
// the engine holds before, at the peak and a settling time after, and
// whether every remote shell ended; against the same for kubectl exec
// processes killed outright (KWOK runs each exec on this machine, so the
// shells can be watched). See README.md.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "bench_child.hpp"
#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "support/cluster_env.hpp"
#include "testing/stream_clients.hpp"

namespace {

namespace bench = lumavane::bench;
namespace et = lumavane::engine::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Defaults for one run. main turns away negative counts, and settle or rounds below 1; zero
// terminals, logs or kubectl processes are allowed and leave out that part of the load.
struct Options {
  std::string env_file;
  int terminals = 200;
  int logs = 200;
  int settle = 10;
  int kubectl = 20;
  int rounds = 3;
};

// Resident memory in two parts: the heap and stacks (what streams hold) and
// the binary's pages, which grow once as code runs for the first time.
struct Holding {
  std::size_t descriptors = 0;
  long anon_kb = 0;
  long file_kb = 0;
};

// Three separate reads of a live process, so the figures can be a moment apart. The labels are
// fields of /proc/PID/status, colon included.
Holding holding_of(pid_t pid) {
  return {et::descriptors_of(pid), bench::status_kb(pid, "RssAnon:"), bench::status_kb(pid, "RssFile:")};
}

// Heap first, then binary, in units of 1024 kB: anon_kb 2560 and file_kb 10240 give "2.5 + 10.0".
std::string megabytes(const Holding& h) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f + %.1f", static_cast<double>(h.anon_kb) / 1024.0,
                static_cast<double>(h.file_kb) / 1024.0);
  return text;
}

// A pid of 0 marks a terminal whose shell was never identified, and it is skipped: {0, 41, 42}
// with only 42 alive counts 1.
int count_running(const std::vector<int>& pids) {
  return static_cast<int>(std::count_if(pids.begin(), pids.end(), [](int p) { return p > 0 && et::process_runs(p); }));
}

// Returns the raw status of std::system, which callers here only compare with 0. The redirection
// is appended as text, so in a pipeline it applies to the last command, whose status is also the
// one returned.
int sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Owns one complete run: namespace, pod, engine, the rounds of abandoned streams, then the kubectl
// comparison. The rounds share one engine process and one baseline, so whatever a round leaves
// behind still shows in the next.
class Bench {
 public:
  // The process id in the namespace name keeps two runs at the same time apart. kubectl_ is built
  // from ns_, so ns_ must stay declared before it; its trailing space lets callers append a
  // subcommand directly. env is held by reference and must outlive this object.
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env)
      : o_(std::move(o)),
        env_(env),
        ns_("lv-bench-abandon-" + std::to_string(::getpid())),
        kubectl_("kubectl --kubeconfig " + bench::quoted(env.kubeconfig_admin()) + " -n " + ns_ + " ") {}

  // The namespace is deleted whatever measure() returns, which takes the pod with it; --wait=false
  // avoids waiting for that to finish.
  int run() {
    if (const auto failed = env_.create_namespace(ns_); !failed.empty()) return bench::fail(failed);
    const int status = measure();
    sh("kubectl --kubeconfig " + bench::quoted(env_.kubeconfig_admin()) + " delete namespace " + ns_ + " --wait=false");
    return status;
  }

 private:
  int measure() {
    const std::string pod =
        "apiVersion: v1\nkind: Pod\nmetadata: {name: shell}\nspec:\n  containers: [{name: app, image: "
        "registry.example/app:1}]\n";
    // The manifest is quoted for the shell and piped to kubectl. The wait runs only if the apply
    // succeeded, and either failure ends the run before an engine is started.
    if (sh("printf '%s' " + bench::quoted(pod) + " | " + kubectl_ + "apply -f -") != 0 ||
        sh(kubectl_ + "wait --for=condition=Ready --timeout=60s pod/shell") != 0) {
      return bench::fail("the pod did not start");
    }
    // The engine keeps its data in a home of its own.
    char home[] = "/tmp/lumavane-abandon-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    if (!mkdtemp(home)) return bench::fail("no scratch home");
    // Set before the engine starts so that its process can inherit it. The kubectl commands that
    // follow see the same HOME, which is why they name their kubeconfig explicitly.
    setenv("HOME", home, 1);
    if (const auto problem = engine_.start(LUMAVANE_ENGINE_BINARY, env_.kubeconfig_admin()); !problem.empty()) {
      return bench::fail(problem);
    }
    const pid_t pid = engine_.process().pid();

    // The first streams open the connections the engine keeps.
    {
      et::Terminal t(engine_.port(), exec_target());
      t.shell_pid();
      t.leave(et::Leave::close_frame);
      et::FollowedLog log(engine_.port(), logs_target());
      log.leave(et::Leave::fin);
    }
    std::this_thread::sleep_for(2s);
    // Taken after the warm-up streams have had time to wind down, so connections the engine keeps
    // on purpose belong to the baseline and do not look like leftovers of the first round.
    const Holding before = holding_of(pid);

    std::printf(
        "abandoned streams: %d terminals and %d followed logs a round, opened together, left "
        "together\n",
        o_.terminals, o_.logs);
    std::printf(
        "| round | opened | open in | descriptors: before, all open, %d s after | resident MB, heap + "
        "binary: before, all open, %d s after | shells running after | descriptors back in |\n",
        o_.settle, o_.settle);
    std::printf("| --- | --- | --- | --- | --- | --- | --- |\n");
    bool ok = true;
    for (int r = 1; r <= o_.rounds; ++r) {
      const Round round = abandon_round(pid, before);
      std::printf("| %d | %d + %d | %.1f s | %zu, %zu, %zu | %s, %s, %s | %d | %s |\n", r, round.terminals_open,
                  round.logs_open, round.open_s, before.descriptors, round.peak.descriptors, round.after.descriptors,
                  megabytes(before).c_str(), megabytes(round.peak).c_str(), megabytes(round.after).c_str(),
                  round.shells_running,
                  round.back_s < 0 ? "never" : (std::to_string(static_cast<int>(round.back_s * 1000)) + " ms").c_str());
      std::fflush(stdout);
      // A round passes only if every stream opened, no shell survived, descriptors are back at or
      // below the baseline and the heap grew by at most 5120 kB: from 40000 kB, 45120 passes and
      // 45121 fails. File-backed memory is printed but not judged. One bad round fails the run,
      // yet the later ones still execute.
      ok = ok && round.shells_running == 0 && round.terminals_open == o_.terminals && round.logs_open == o_.logs &&
           round.after.descriptors <= before.descriptors && round.after.anon_kb - before.anon_kb <= 5 * 1024;
    }
    // The engine is ended before the kubectl part, so the two never run side by side. The kubectl
    // figures are for comparison only and do not affect the exit status.
    const auto ended = engine_.end();
    const auto kubectl = kubectl_shells();
    std::printf("kubectl exec, %d killed outright: %d of %d shells running %d s later\n", o_.kubectl, kubectl.second,
                kubectl.first, o_.settle);
    std::printf("engine exit: %s\n", ended.empty() ? "status 0" : ended.c_str());
    return ok && ended.empty() ? 0 : 1;
  }

  // Result of one round. back_s stays -1 until the descriptor count is first seen at or below the
  // baseline; the table prints that as "never", and 0.35 as "350 ms".
  struct Round {
    int terminals_open = 0;
    int logs_open = 0;
    double open_s = 0;
    Holding peak, after;
    int shells_running = 0;
    double back_s = -1;
  };

  // Opens every stream at once, leaves them all at once (terminals by close
  // frame, FIN and reset in turn; logs by FIN and reset), then waits.
  Round abandon_round(pid_t pid, const Holding& before) {
    Round round;
    // One slot per terminal, each written by its own thread only, so no lock is needed. The slots
    // are read after those threads have been joined.
    std::vector<int> shells(static_cast<std::size_t>(o_.terminals), 0);
    std::atomic<int> terminals_open{0}, logs_open{0};
    const auto started = Clock::now();
    {
      const int clients = o_.terminals + o_.logs;
      // The extra count is for this thread: 200 terminals and 200 logs make 401. Nobody leaves
      // until leave_now opens, so the peak is measured with all clients held in place.
      std::latch all_open(clients + 1), leave_now(1);
      // Declared after the latches so that it is destroyed first: the jthreads join at the end of
      // this block while the latches they use still exist.
      std::vector<std::jthread> threads;
      threads.reserve(static_cast<std::size_t>(clients));
      for (int i = 0; i < o_.terminals; ++i) {
        threads.emplace_back([&, i] {
          et::Terminal t(engine_.port(), exec_target());
          if (t.open()) shells[static_cast<std::size_t>(i)] = t.shell_pid();
          // A terminal counts as open only once its shell's pid is known, since without the pid
          // nothing could tell later whether the shell ended.
          if (shells[static_cast<std::size_t>(i)] > 0) ++terminals_open;
          // Reached after a failed open too; without this the other clients and the measuring
          // thread would wait forever.
          all_open.count_down();
          leave_now.wait();
          // The remainder is cast straight to the enum, so the mix follows the numeric order of
          // its values; terminals 0, 3 and 6 leave the same way.
          t.leave(static_cast<et::Leave>(i % 3));
        });
      }
      for (int i = 0; i < o_.logs; ++i) {
        threads.emplace_back([&, i] {
          et::FollowedLog log(engine_.port(), logs_target());
          if (log.open()) ++logs_open;
          all_open.count_down();
          leave_now.wait();
          log.leave(i % 2 ? et::Leave::reset : et::Leave::fin);
        });
      }
      // Returns when the slowest client has finished its attempt, so open_s is the time for the
      // whole batch.
      all_open.arrive_and_wait();
      round.open_s = bench::seconds_since(started);
      round.peak = holding_of(pid);
      leave_now.count_down();
    }
    // The clients have been joined by now, so back_s leaves out the time their own leaving took.
    const auto left = Clock::now();
    while (Clock::now() - left < std::chrono::seconds(o_.settle)) {
      // Polled about every 50 ms, which bounds the precision of back_s. Only the first return to
      // the baseline is recorded; a later rise shows up in round.after instead.
      if (round.back_s < 0 && et::descriptors_of(pid) <= before.descriptors) round.back_s = bench::seconds_since(left);
      std::this_thread::sleep_for(50ms);
    }
    round.after = holding_of(pid);
    round.shells_running = count_running(shells);
    round.terminals_open = terminals_open;
    round.logs_open = logs_open;
    return round;
  }

  // Shells started (pid known) and still running after the settling time.
  std::pair<int, int> kubectl_shells() {
    std::vector<int> pids;
    {
      std::vector<std::unique_ptr<bench::Child>> children;
      for (int i = 0; i < o_.kubectl; ++i) {
        auto child = std::make_unique<bench::Child>(
            std::vector<std::string>{"kubectl", "--kubeconfig", env_.kubeconfig_admin(), "-n", ns_, "exec", "-i",
                                     "shell", "-c", "app", "--", "/bin/sh"},
            true);
        const std::string ask = "echo shell-pid-$$\n";
        // The remote shell, not this program, expands $$, so the answer carries that shell's own
        // pid.
        if (::write(child->in(), ask.data(), ask.size()) < 0) continue;
        try {
          pids.push_back(std::stoi(child->wait_for(std::regex("shell-pid-([0-9]+)"))));
        } catch (const std::exception&) {
          // A child that gave no pid is destroyed here, which ends it, and it is missing from the
          // number of shells started.
          continue;
        }
        children.push_back(std::move(child));
      }
      // SIGKILL must come before the children are destroyed: their destructor closes the shell's
      // input first, which would be an orderly end and not an abandoned one. Leaving the block
      // then reaps them.
      for (auto& c : children) ::kill(c->pid(), SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::seconds(o_.settle));
    return {static_cast<int>(pids.size()), count_running(pids)};
  }

  std::string exec_target() const { return engine_.exec_target(ns_, "shell", "app"); }
  std::string logs_target() const { return engine_.logs_target(ns_, "shell", "app"); }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
  std::string ns_;
  std::string kubectl_;
  et::AdminEngine engine_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("abandoned_streams_bench");
  Options o;
  const bool parsed = bench::parse_args(argc, argv, o.env_file,
                                        {{"--terminals", &o.terminals},
                                         {"--logs", &o.logs},
                                         {"--settle", &o.settle},
                                         {"--kubectl", &o.kubectl},
                                         {"--rounds", &o.rounds}},
                                        {}, bench::MissingValue::exit);
  if (!parsed || o.terminals < 0 || o.logs < 0 || o.settle < 1 || o.kubectl < 0 || o.rounds < 1) {
    return bench::usage(
        std::string(
            "abandoned_streams_bench ENVFILE [--terminals N] [--logs N] [--settle S] [--kubectl N] [--rounds R]") +
        bench::kEnvFileNote);
  }
  const auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  // Status 2 means the cluster could not be used, as distinct from 1 for a run that missed its
  // conditions.
  if (!bench::cluster_usable(env)) return 2;
  return Bench(o, env).run();
}
