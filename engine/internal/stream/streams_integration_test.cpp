// The live log stream and the terminal stream against the local test
// cluster's KWOK pods: the stream server in-process, reaching the cluster
// through a real cluster manager on the admin kubeconfig, driven over HTTP
// and through a WebSocket client.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "cluster/manager.hpp"
#include "stream/manager_access/manager_cluster_access.hpp"
#include "stream/stream_server.hpp"
#include "stream/terminal_texts.hpp"
#include "stream/testing/http_test_client.hpp"
#include "stream/testing/test_pool.hpp"
#include "support/cluster_env.hpp"

namespace lumavane::stream {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using asio::ip::tcp;
using test_cluster::ClusterEnv;
using testing::HttpTestClient;
using Clock = std::chrono::steady_clock;

std::string sh_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// kubectl on the admin kubeconfig; its output and exit status.
std::pair<int, std::string> kubectl(const std::string& args, const std::string& input = {}) {
  std::string command = "kubectl --kubeconfig " + sh_quote(ClusterEnv::get().kubeconfig_admin()) + " " + args;
  if (!input.empty()) command = "printf '%s' " + sh_quote(input) + " | " + command;
  auto r = test_cluster::patiently(command + " 2>&1");
  return {WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1, r.out};
}

std::string cri_line(int second, const std::string& text) {
  char stamp[64];
  std::snprintf(stamp, sizeof(stamp), "2024-05-01T10:%02d:%02d.000000000Z", second / 60, second % 60);
  return std::string(stamp) + " stdout F " + text + "\n";
}

void append(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::app);
  out << text;
}

std::string run_suffix() {
  static const std::string suffix = [] {
    std::mt19937 rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::random_device{}()));
    return std::to_string(rng() % 1000000);
  }();
  return suffix;
}

// A WebSocket client of the terminal; the handshake and every read have a
// time limit. The socket's own receive timeout would not do: a blocking read
// through Asio waits for the data past it.
class TerminalClient {
 public:
  // Handshake with `target`; `origin` empty sends no Origin header.
  TerminalClient(int port, const std::string& target, const std::string& origin = {}) : ws_(io_) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    error_ = asio::error::timed_out;
    ws_.async_handshake(response_, "127.0.0.1", target, [this](beast::error_code ec) { error_ = ec; });
    run_until(Clock::now() + 20s);
  }

  bool open() const { return !error_; }
  unsigned refused_status() const { return response_.result_int(); }

  // A send after the connection ended is lost; the read after it says so.
  void send(const std::string& text) {
    ws_.text(true);
    beast::error_code ignored;
    ws_.write(asio::buffer(text), ignored);
  }

  // Reads frames until the terminal output (binary) or a text frame
  // contains `needle`; false when the connection ends or 20 s pass.
  bool read_until(const std::string& needle, bool in_texts = false) {
    const auto deadline = Clock::now() + 20s;
    const auto found = [&] { return in_texts ? has_text(needle) : output.find(needle) != std::string::npos; };
    while (!found()) {
      if (!read_one(deadline)) return found();
    }
    return true;
  }
  // The size the shell itself reports becomes `rows`x`cols` within 20 s. It
  // asks again until then: a runtime applies a size beside the typed input,
  // not in order with it, so the first answer may still be the old size.
  bool shell_size_becomes(const std::string& rows_by_cols) {
    const auto deadline = Clock::now() + 20s;
    const std::regex answer("size-([0-9]+x[0-9]+)-end");
    for (std::size_t answers = 0; Clock::now() < deadline;) {
      send("echo size-$(stty size | tr ' ' x)-end\n");
      std::vector<std::string> sizes;
      while (sizes.size() <= answers) {
        if (!read_one(deadline)) return false;
        sizes.clear();
        for (std::sregex_iterator m(output.begin(), output.end(), answer), end; m != end; ++m) {
          sizes.push_back((*m)[1]);
        }
      }
      answers = sizes.size();
      if (sizes.back() == rows_by_cols) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // Reads until the engine closes the connection.
  bool read_to_close() {
    const auto deadline = Clock::now() + 20s;
    while (read_one(deadline)) {
    }
    return ended_;
  }

  bool has_text(const std::string& needle) const {
    for (const auto& t : texts) {
      if (t.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  std::string output;              // binary frames, joined
  std::vector<std::string> texts;  // text frames, one each

 private:
  // One frame; false when the connection ended or the deadline passed.
  bool read_one(Clock::time_point deadline) {
    if (ended_ || timed_out_) return false;
    beast::flat_buffer buffer;
    beast::error_code ec = asio::error::timed_out;
    ws_.async_read(buffer, [&ec](beast::error_code e, std::size_t) { ec = e; });
    if (!run_until(deadline)) {
      timed_out_ = true;
      return false;
    }
    if (ec) {
      // The engine closes without a closing handshake.
      ended_ = true;
      return false;
    }
    auto data = beast::buffers_to_string(buffer.data());
    if (ws_.got_text()) {
      texts.push_back(std::move(data));
    } else {
      output += data;
    }
    return true;
  }

  // Runs the pending operation; false (and the socket closed, so it ends)
  // when the deadline passes first.
  bool run_until(Clock::time_point deadline) {
    io_.restart();
    io_.run_until(deadline);
    if (io_.stopped()) return true;
    beast::error_code ignored;
    ws_.next_layer().close(ignored);
    io_.restart();
    io_.run();
    return false;
  }

  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  websocket::response_type response_;
  beast::error_code error_;
  bool ended_ = false;
  bool timed_out_ = false;
};

using testing::Pool;

class StreamsIntegration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!ClusterEnv::get().available()) return;
    // One namespace per suite: the previous suite's may still be going away.
    ns_ = "lv-stream-it-" + run_suffix() + "-" + std::to_string(++suites_);
    scratch_ = fs::temp_directory_path() / ns_;
    fs::create_directories(scratch_);
    fs::permissions(scratch_, fs::perms::all);
    const auto failed = ClusterEnv::get().create_namespace(ns_);
    if (!failed.empty()) ADD_FAILURE() << failed;
  }
  static void TearDownTestSuite() {
    if (ns_.empty()) return;
    kubectl("delete namespace " + ns_ + " --wait=false");
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    auto made = cluster::NewManager(ClusterEnv::get().kubeconfig_admin(), pool_.executor());
    ASSERT_TRUE(made.ok()) << made.error().text();
    manager_ = std::move(*made);
    server_ = NewStreamServer(pool_.executor(), manager_cluster_access(*manager_));
    ASSERT_TRUE(server_->Start("127.0.0.1:0").ok());
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }

  // A Running pod with one container "app"; `extra` are further manifests
  // (KWOK objects) for it.
  static void make_pod(const std::string& name, const std::string& extra = {}) {
    std::string manifest = "apiVersion: v1\nkind: Pod\nmetadata: {name: " + name +
                           "}\nspec:\n  containers: [{name: app, image: registry.example/app:1}]\n";
    if (!extra.empty()) manifest += "---\n" + extra;
    auto [status, out] = kubectl("apply -n " + ns_ + " -f -", manifest);
    ASSERT_EQ(status, 0) << out;
    auto [ready, why] = kubectl("wait --for=condition=Ready --timeout=30s -n " + ns_ + " pod/" + name);
    ASSERT_EQ(ready, 0) << why;
  }

  std::string logs_target(const std::string& query) const {
    return "/api/stream/logs?token=" + server_->Token() + "&namespace=" + ns_ + "&" + query;
  }
  std::string exec_target(const std::string& pod, const std::string& query = {}) const {
    return "/api/stream/exec?token=" + server_->Token() + "&namespace=" + ns_ + "&pod=" + pod + "&container=app" +
           (query.empty() ? "" : "&" + query);
  }

  // The whole answer of a log stream that ends by itself.
  std::string read_log(const std::string& query) {
    HttpTestClient client(server_->GetPort());
    client.send_get(logs_target(query));
    auto head = client.read_header(15s);
    if (!head) return "no answer";
    auto body = client.read_until("event: end", 15s);
    return body ? *body : "no end: " + client.body();
  }

  static inline int suites_ = 0;
  static inline std::string ns_;
  static inline fs::path scratch_;
  Pool pool_;
  std::unique_ptr<cluster::Manager> manager_;
  std::unique_ptr<StreamServer> server_;
};

class LogStreamIntegration : public StreamsIntegration {
 protected:
  // A pod whose app container serves its own current and previous files.
  void make_logged_pod(const std::string& name) {
    current_ = scratch_ / (name + ".log");
    const auto previous = scratch_ / (name + "-previous.log");
    append(current_, cri_line(0, "first") + cri_line(1, "second") + cri_line(2, "third"));
    append(previous, cri_line(0, "old one") + cri_line(1, "old two"));
    make_pod(name, "apiVersion: kwok.x-k8s.io/v1alpha1\nkind: Logs\nmetadata: {name: " + name +
                       "}\nspec:\n  logs:\n  - containers: [app]\n    logsFile: " + current_.string() +
                       "\n    previousLogsFile: " + previous.string() + "\n    follow: true\n");
    // KWOK serves the cluster's default log until it has read the object.
    for (int i = 0; i < 600; ++i) {
      if (read_log("pod=" + name + "&container=app").find("data: \"first\"") != std::string::npos) return;
      std::this_thread::sleep_for(100ms);
    }
    FAIL() << "KWOK did not take up the Logs object of " << name;
  }
  fs::path current_;
};

TEST_F(LogStreamIntegration, TailTimestampsAndPrevious) {
  make_logged_pod("logs");
  EXPECT_EQ(read_log("pod=logs&container=app&tailLines=2"),
            "event: init\ndata: {\"container\":\"app\",\"pod\":\"logs\"}\n\n"
            "data: \"second\"\n\ndata: \"third\"\n\nevent: end\ndata: {}\n\n");
  auto stamped = read_log("pod=logs&container=app&tailLines=1&timestamps=true");
  EXPECT_NE(stamped.find("data: \"2024-05-01T10:00:02."), std::string::npos) << stamped;
  EXPECT_NE(stamped.find(" third\"\n\n"), std::string::npos) << stamped;
  auto previous = read_log("pod=logs&container=app&previous=true");
  EXPECT_NE(previous.find("data: \"old one\"\n\ndata: \"old two\"\n\nevent: end"), std::string::npos) << previous;
  EXPECT_EQ(previous.find("first"), std::string::npos) << previous;
}

// Each line written to a followed log comes through the open stream before
// the next one is written: the engine holds none back for more to come.
// (How much later than `kubectl logs -f` it comes is measured by
// bench/log-terminal.)
TEST_F(LogStreamIntegration, FollowedLinesWrittenLaterArriveOneByOne) {
  make_logged_pod("follow");
  HttpTestClient client(server_->GetPort());
  client.send_get(logs_target("pod=follow&container=app&follow=true"));
  ASSERT_TRUE(client.read_header(60s).has_value());
  ASSERT_TRUE(client.read_until("data: \"third\"", 60s).has_value()) << client.body();
  for (int i = 0; i < 5; ++i) {
    const std::string text = "written later " + std::to_string(i);
    append(current_, cri_line(10 + i, text));
    ASSERT_TRUE(client.read_until("data: \"" + text + "\"", 60s).has_value()) << client.body();
  }
  EXPECT_NE(client.body().find("data: \"third\"\n\ndata: \"written later 0\"\n\ndata: \"written later 1\"\n\n"
                               "data: \"written later 2\"\n\ndata: \"written later 3\"\n\n"
                               "data: \"written later 4\"\n\n"),
            std::string::npos)
      << client.body();
  EXPECT_EQ(client.body().find("event: end"), std::string::npos);
}

TEST_F(LogStreamIntegration, ErrorAnswersNameTheCause) {
  make_pod("plain");
  struct Case {
    std::string query;
    unsigned status;
    std::string body_start;
  } cases[] = {
      {"container=app", 400, "namespace and pod query parameters are required\n"},
      {"pod=no-such-pod", 502, "Failed to open K8s log stream: pods \"no-such-pod\" not found\n"},
      {"pod=plain&container=nope", 502, "Failed to open K8s log stream: container nope is not valid"},
      {"pod=plain&context=no-such-context", 502, "Cluster connection failed: "},
  };
  for (const auto& c : cases) {
    HttpTestClient client(server_->GetPort());
    std::string target = logs_target(c.query);
    if (c.status == 400) target = "/api/stream/logs?token=" + server_->Token() + "&pod=plain";
    client.send_get(target);
    auto res = client.read_response(15s);
    ASSERT_TRUE(res.has_value()) << c.query;
    EXPECT_EQ(res->result_int(), c.status) << c.query;
    EXPECT_EQ(res->body().substr(0, c.body_start.size()), c.body_start) << c.query << ": " << res->body();
  }
}

TEST_F(StreamsIntegration, TerminalEchoesInputResizesAndClosesWhenTheShellExits) {
  make_pod("term");
  TerminalClient t(server_->GetPort(), exec_target("term"));
  ASSERT_TRUE(t.open());
  t.send(R"({"type":"resize","cols":120,"rows":40})");
  t.send("echo mark-$((6*7))\n");
  EXPECT_TRUE(t.read_until("mark-42")) << t.output;
  EXPECT_TRUE(t.shell_size_becomes("40x120")) << t.output;
  // A paste that looks like JSON but is no resize message is typed.
  t.send("echo '{\"type\":\"other\"}'\n");
  EXPECT_TRUE(t.read_until("{\"type\":\"other\"}\r\n")) << t.output;
  t.send("exit\n");
  EXPECT_TRUE(t.read_to_close());
  EXPECT_TRUE(t.has_text(session_closed_text())) << ::testing::PrintToString(t.texts);
  EXPECT_FALSE(t.has_text("Trying alternative shell"));
}

TEST_F(StreamsIntegration, MissingRequestedShellFallsBackToTheNextOne) {
  make_pod("fallback");
  TerminalClient t(server_->GetPort(), exec_target("fallback", "shell=zsh"));
  ASSERT_TRUE(t.open());
  t.send(R"({"type":"resize","cols":90,"rows":30})");
  ASSERT_TRUE(t.read_until(trying_shell_text("/bin/sh"), true)) << ::testing::PrintToString(t.texts);
  // The size asked for during the failed attempt holds for the next shell.
  t.send("echo fell-back-$((1+1))\n");
  EXPECT_TRUE(t.read_until("fell-back-2")) << t.output;
  EXPECT_TRUE(t.shell_size_becomes("30x90")) << t.output;
  t.send("exit\n");
  EXPECT_TRUE(t.read_to_close());
  EXPECT_TRUE(t.has_text(session_closed_text()));
  EXPECT_EQ(t.texts.front(), trying_shell_text("/bin/sh"));
}

// A shell that runs and merely prints what a missing binary would print is
// a shell that ran: no fall-back.
TEST_F(StreamsIntegration, ShellOutputNeverCausesAFallBack) {
  make_pod("liar");
  const auto script = scratch_ / "liar-shell";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\necho 'exec failed: stat /bin/sh: no such file or directory'\nexit 127\n";
  }
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  TerminalClient t(server_->GetPort(), exec_target("liar", "shell=" + script.string()));
  ASSERT_TRUE(t.open());
  EXPECT_TRUE(t.read_to_close());
  EXPECT_NE(t.output.find("no such file or directory"), std::string::npos) << t.output;
  EXPECT_FALSE(t.has_text("Trying alternative shell")) << ::testing::PrintToString(t.texts);
  EXPECT_TRUE(t.has_text(session_terminated_text("command terminated with exit code 127")))
      << ::testing::PrintToString(t.texts);
}

// No command can start in this container (its working directory is
// missing, and the runtime says so for every shell): the help text and the
// event follow the five attempts.
TEST_F(StreamsIntegration, NoShellAtAllGivesTheHelpAndTheDistrolessEvent) {
  make_pod("bare",
           "apiVersion: kwok.x-k8s.io/v1alpha1\nkind: Exec\nmetadata: {name: bare}\nspec:\n  execs:\n"
           "  - containers: [app]\n    local:\n      workDir: " +
               (scratch_ / "no-such-dir").string() + "\n");
  // KWOK reads the Exec object asynchronously.
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    TerminalClient t(server_->GetPort(), exec_target("bare"));
    ASSERT_TRUE(t.open());
    t.read_to_close();
    texts = t.texts;
    if (t.has_text("distroless")) break;
    std::this_thread::sleep_for(200ms);
  }
  const std::vector<std::string> expected{
      trying_shell_text("/bin/bash"), trying_shell_text("/bin/ash"),          trying_shell_text("sh"),
      trying_shell_text("bash"),      no_shell_help_text("app", ns_, "bare"), distroless_detected_event()};
  EXPECT_EQ(texts, expected) << ::testing::PrintToString(texts);
}

TEST_F(StreamsIntegration, UnknownContextSaysTheClusterCannotBeReached) {
  TerminalClient t(server_->GetPort(), exec_target("any", "context=no-such-context"));
  ASSERT_TRUE(t.open());
  EXPECT_TRUE(t.read_to_close());
  ASSERT_EQ(t.texts.size(), 1u);
  EXPECT_EQ(t.texts[0].rfind("\r\n\x1b[31m[Lumavane] Failed to connect to cluster: ", 0), 0u) << t.texts[0];
}

TEST_F(StreamsIntegration, TerminalRefusesForeignOriginsAndBadTokens) {
  const std::string good = exec_target("any");
  const std::string path = "/api/stream/exec?namespace=" + ns_ + "&pod=any";
  struct Case {
    const char* name;
    std::string target;
    std::string origin;
    bool opens;
    unsigned status;
  } cases[] = {
      {"foreign origin", good, "https://evil.example", false, 403},
      {"missing token", path, "", false, 401},
      {"wrong token", path + "&token=" + std::string(64, 'f'), "", false, 401},
      {"desktop origin", good + "&context=no-such-context", "lumavane://localhost", true, 101},
      {"development origin", good + "&context=no-such-context", "http://127.0.0.1:3005", true, 101},
  };
  for (const auto& c : cases) {
    TerminalClient t(server_->GetPort(), c.target, c.origin);
    EXPECT_EQ(t.open(), c.opens) << c.name;
    EXPECT_EQ(t.refused_status(), c.status) << c.name;
  }
}

}  // namespace
}  // namespace lumavane::stream
