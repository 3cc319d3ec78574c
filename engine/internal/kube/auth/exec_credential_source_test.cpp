#include "kube/auth/exec_credential_source.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/json/parse.hpp>

#include "kube/auth/run_program.hpp"

namespace lumavane::kube {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class T>
T run_one(asio::awaitable<T> work) {
  asio::io_context io;
  T out;
  asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    out = std::move(v);
  });
  io.run();
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Plugins are small shell scripts; each run adds a line to the counter file
// and the token names the run ("tok-1", "tok-2", ...).
class ExecSource : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("exec_source_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string plugin(const std::string& body) {
    auto path = dir_ / "plugin";
    std::ofstream(path) << "#!/bin/sh\necho run >> '" << counter().string() << "'\n"
                        << "run=$(wc -l < '" << counter().string() << "' | tr -d ' ')\n"
                        << body << "\n";
    fs::permissions(path, fs::perms(0755));
    return path.string();
  }

  static std::string answer(const std::string& status_members) {
    return "printf '%s' '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
           "\"status\":{" +
           status_members + "}}'";
  }
  // A plugin answering with the token "tok-<run>" after `delay`.
  std::string token_plugin(const std::string& delay = "0", const std::string& extra_status = "") {
    return plugin("sleep " + delay +
                  "\nprintf '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
                  "\"status\":{\"token\":\"tok-%s\"" +
                  extra_status + "}}' \"$run\"");
  }

  ExecPluginSpec spec(const std::string& command) {
    ExecPluginSpec s;
    s.command = command;
    s.api_version = std::string(kExecApiV1);
    return s;
  }

  std::shared_ptr<ExecCredentialSource> source(ExecPluginSpec s) {
    auto src = ExecCredentialSource::create(std::move(s));
    EXPECT_TRUE(src.ok()) << src.error().text();
    return *src;
  }

  fs::path counter() const { return dir_ / "runs"; }
  int runs() const {
    std::ifstream in(counter());
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  fs::path dir_;
};

TEST_F(ExecSource, CachesTheCredentialUntilItExpires) {
  struct Case {
    const char* name;
    std::string expiry_member;
    int runs_for_three_calls;
  };
  const Case cases[] = {
      {"no expiry", "", 1},
      {"future expiry", ",\"expirationTimestamp\":\"2999-01-01T00:00:00Z\"", 1},
      {"past expiry", ",\"expirationTimestamp\":\"2000-01-01T00:00:00Z\"", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(counter());
    auto src = source(spec(token_plugin("0", c.expiry_member)));
    for (int i = 0; i < 3; ++i) {
      auto cred = run_one(src->async_credential(CallContext::with_timeout(10s)));
      ASSERT_TRUE(cred.ok()) << cred.error().text();
    }
    EXPECT_EQ(runs(), c.runs_for_three_calls);
  }
}

TEST_F(ExecSource, ConcurrentRequestsRunThePluginOnce) {
  auto src = source(spec(token_plugin("0.3")));
  asio::thread_pool pool(4);
  std::mutex mu;
  std::vector<Result<Credential>> results;
  for (int i = 0; i < 16; ++i) {
    asio::co_spawn(asio::make_strand(pool), src->async_credential(CallContext::with_timeout(10s)),
                   [&](std::exception_ptr, Result<Credential> r) {
                     std::lock_guard lock(mu);
                     results.push_back(std::move(r));
                   });
  }
  pool.join();
  ASSERT_EQ(results.size(), 16u);
  for (const auto& r : results) {
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->bearer_token, "tok-1");
  }
  EXPECT_EQ(runs(), 1);
}

TEST_F(ExecSource, A401BurstRerunsThePluginOnlyOnce) {
  auto src = source(spec(token_plugin("0.2")));
  auto first = run_one(src->async_credential(CallContext::with_timeout(10s)));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->bearer_token, "tok-1");

  // Every request that failed with tok-1 reports it; then all retry at once.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(src->invalidate(*first));
  asio::io_context io;
  std::vector<std::string> tokens;
  for (int i = 0; i < 8; ++i) {
    asio::co_spawn(
        io, src->async_credential(CallContext::with_timeout(10s)),
        [&](std::exception_ptr, Result<Credential> r) { tokens.push_back(r.ok() ? r->bearer_token : "error"); });
  }
  io.run();
  EXPECT_EQ(tokens, std::vector<std::string>(8, "tok-2"));
  EXPECT_EQ(runs(), 2);

  // A late report of the old credential no longer drops the new one.
  EXPECT_TRUE(src->invalidate(*first));
  auto again = run_one(src->async_credential(CallContext::with_timeout(10s)));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->bearer_token, "tok-2");
  EXPECT_EQ(runs(), 2);
}

TEST_F(ExecSource, PluginGetsTheEnvironmentAndClusterInfoButNotStandardInput) {
  auto env_file = dir_ / "env";
  auto stdin_file = dir_ / "stdin";
  auto s = spec(plugin("env > '" + env_file.string() + "'\n" +
                       "if read -r line; then echo \"got $line\"; else echo eof; fi > '" + stdin_file.string() + "'\n" +
                       answer("\"token\":\"t\"")));
  s.env = {{"PLUGIN_MODE", "fast"}, {"LUMAVANE_TEST_INHERITED", "overridden"}};
  s.cluster = ExecClusterInfo{};
  s.cluster->server = "https://k:6443";
  ::setenv("LUMAVANE_TEST_INHERITED", "from-engine", 1);
  ::setenv("LUMAVANE_TEST_OTHER", "kept", 1);

  // Offer the plugin something on our standard input; it must not see it.
  int saved_stdin = ::dup(0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "hello\n", 6), 6);
  ::dup2(fds[0], 0);
  auto cred = run_one(source(s)->async_credential(CallContext::with_timeout(10s)));
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  ::close(fds[0]);
  ::close(fds[1]);

  ASSERT_TRUE(cred.ok()) << cred.error().text();
  std::string env = read_file(env_file);
  EXPECT_NE(env.find("PLUGIN_MODE=fast\n"), std::string::npos);
  EXPECT_NE(env.find("LUMAVANE_TEST_INHERITED=overridden\n"), std::string::npos);
  EXPECT_NE(env.find("LUMAVANE_TEST_OTHER=kept\n"), std::string::npos);
  auto info_at = env.find("KUBERNETES_EXEC_INFO=");
  ASSERT_NE(info_at, std::string::npos);
  auto info_end = env.find('\n', info_at);
  auto info = boost::json::parse(env.substr(info_at + 21, info_end - info_at - 21));
  EXPECT_EQ(info.at("apiVersion"), "client.authentication.k8s.io/v1");
  EXPECT_EQ(info.at("spec").at("interactive"), false);
  EXPECT_EQ(info.at("spec").at("cluster").at("server"), "https://k:6443");
  EXPECT_EQ(read_file(stdin_file), "eof\n");
}

// Running, and not a zombie waiting for a parent that does not reap it.
bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto state = stat.rfind(") ");
  return state != std::string::npos && stat.substr(state + 2, 1) != "Z";
}

TEST_F(ExecSource, PluginAndWhatItStartedAreKilledWhenTheDeadlinePasses) {
  auto pid_file = dir_ / "pid";
  auto child_file = dir_ / "child";
  auto done_file = dir_ / "done";
  // A wrapper that starts the real helper, waits for it, and would then say so.
  auto src = source(spec(plugin("sleep 30 &\necho $! > '" + child_file.string() + "'\necho $$ > '" + pid_file.string() +
                                "'\nwait\necho done > '" + done_file.string() + "'")));
  auto cred = run_one(src->async_credential(CallContext::with_timeout(2s)));
  ASSERT_FALSE(cred.ok());
  EXPECT_TRUE(is_deadline_or_cancel(cred.error())) << cred.error().text();
  // Ended while the helper still slept, not by the plugin's own end.
  EXPECT_FALSE(fs::exists(done_file));
  // A plugin killed before it wrote a pid had not started what it names.
  const auto pid_in = [](const fs::path& file) -> std::optional<pid_t> {
    const auto text = read_file(file);
    if (text.empty() || text.back() != '\n') return std::nullopt;
    return std::stoi(text);
  };
  if (const auto pid = pid_in(pid_file)) {
    EXPECT_FALSE(alive(*pid));
  }
  if (const auto child = pid_in(child_file)) {
    // The group's kill reaches the child at once; its end is seen a moment later.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (alive(*child) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(alive(*child));
  }
}

TEST_F(ExecSource, AWaiterWithTimeLeftRunsThePluginWhenTheStarterGivesUp) {
  // The first run sleeps until it is killed; later runs answer at once.
  auto src = source(spec(token_plugin("0; [ \"$run\" != 1 ] || exec sleep 30")));
  asio::io_context io;
  Result<Credential> starter, waiter;
  auto starter_ctx = CallContext::with_timeout(60s);
  asio::co_spawn(io, src->async_credential(starter_ctx),
                 [&](std::exception_ptr, Result<Credential> r) { starter = std::move(r); });
  asio::co_spawn(io, src->async_credential(CallContext::with_timeout(60s)),
                 [&](std::exception_ptr, Result<Credential> r) { waiter = std::move(r); });
  // The starter gives up once its run has begun, so the waiter's run is the second.
  asio::steady_timer poll(io);
  std::function<void()> give_up_once_started = [&] {
    if (runs() >= 1) {
      starter_ctx.cancel();
      return;
    }
    poll.expires_after(10ms);
    poll.async_wait([&](auto) { give_up_once_started(); });
  };
  give_up_once_started();
  io.run();
  ASSERT_FALSE(starter.ok());
  EXPECT_TRUE(is_deadline_or_cancel(starter.error()));
  ASSERT_TRUE(waiter.ok()) << waiter.error().text();
  EXPECT_EQ(waiter->bearer_token, "tok-2");
  EXPECT_EQ(runs(), 2);
}

TEST_F(ExecSource, FailuresSayWhatWentWrongButNeverWhatThePluginPrinted) {
  struct Case {
    const char* name;
    std::function<ExecPluginSpec()> make;
    const char* want;
  };
  const Case cases[] = {
      {"not installed",
       [&] {
         auto s = spec("lumavane-no-such-plugin");
         s.install_hint = "Install it with: pkg add lumavane-plugin";
         return s;
       },
       "exec credential plugin \"lumavane-no-such-plugin\" was not found\n\nInstall it with: pkg add lumavane-plugin"},
      {"not installed at a path", [&] { return spec((dir_ / "absent").string()); }, "was not found"},
      {"failing", [&] { return spec(plugin("echo LEAKED-OUT; echo LEAKED-ERR >&2; exit 3")); },
       "failed with exit code 3"},
      {"bad answer", [&] { return spec(plugin("echo '{\"LEAKED\": true}'")); }, "gave an unusable answer"},
      {"huge answer", [&] { return spec(plugin("head -c 3000000 /dev/zero | tr '\\0' L; echo LEAKED")); },
       "program output too large"},
      {"interactive only",
       [&] {
         auto s = spec(token_plugin());
         s.interactive_mode = ExecInteractiveMode::always;
         return s;
       },
       "needs an interactive terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(counter());
    auto cred = run_one(source(c.make())->async_credential(CallContext::with_timeout(10s)));
    ASSERT_FALSE(cred.ok());
    EXPECT_NE(cred.error().text().find(c.want), std::string::npos) << cred.error().text();
    EXPECT_EQ(cred.error().text().find("LEAKED"), std::string::npos) << cred.error().text();
  }
  EXPECT_EQ(runs(), 0);  // the interactive-only plugin was not started
}

TEST(RunProgram, ReportsExitCodesAndOutput) {
  auto ok = run_one(async_run_program(CallContext::with_timeout(10s), "sh", {"-c", "printf hi; exit 4"},
                                      {"PATH=/usr/bin:/bin"}, 1024));
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(ok->exit_code, 4);
  EXPECT_EQ(ok->out, "hi");
  auto env = run_one(async_run_program(CallContext::with_timeout(10s), "/usr/bin/env", {}, {"ONLY=this"}, 1024));
  ASSERT_TRUE(env.ok());
  EXPECT_EQ(env->out, "ONLY=this\n");
}

// The engine's I/O context runs on several threads that open and close
// connections all the time; a program started meanwhile must still run.
TEST(RunProgram, StartsWhileOtherThreadsRegisterDescriptorsOnTheSameContext) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { io.run(); });
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      while (!stop) {
        asio::ip::tcp::socket s(io);
        boost::system::error_code ignored;
        s.open(asio::ip::tcp::v4(), ignored);
      }
    });
  }
  constexpr int runs = 60;
  std::atomic<int> done{0};
  std::atomic<int> succeeded{0};
  auto strand = asio::make_strand(io);
  asio::co_spawn(
      strand,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < runs; ++i) {
          auto r = co_await async_run_program(CallContext::with_timeout(20s), "/bin/true", {}, {}, 1024);
          if (r.ok() && r->exit_code == 0) ++succeeded;
          ++done;
        }
      },
      asio::detached);
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (done < runs && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  stop = true;
  work.reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(done.load(), runs);
  EXPECT_EQ(succeeded.load(), runs);
}

TEST(RunProgram, TheProgramGetsNoOtherDescriptorOfTheEngine) {
  const int open_fd = ::open("/dev/null", O_RDONLY);  // opened without close-on-exec
  ASSERT_GE(open_fd, 3);
  const std::string fd = std::to_string(open_fd);
  auto r = run_one(async_run_program(CallContext::with_timeout(10s), "/bin/sh",
                                     {"-c", "[ -e /proc/$$/fd/" + fd + " ] && echo open || echo closed"}, {}, 4096));
  ::close(open_fd);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->out, "closed\n");
}

}  // namespace
}  // namespace lumavane::kube
