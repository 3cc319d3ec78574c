// Container streams against the local test cluster's KWOK pods: exec (one
// shot, interactive with a terminal, both protocols), attach, port-forward to
// the echo server and log streams. Each test run has its own namespace and
// its own log files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include "kube/rest/api_status.hpp"
#include "kube/streams/exec_command.hpp"
#include "kube/streams/exec_session.hpp"
#include "kube/streams/log_stream.hpp"
#include "kube/streams/port_forwarder.hpp"
#include "kube/streams/streams_errc.hpp"
#include "support/cluster_env.hpp"
#include "support/refusing_port.hpp"

namespace lumavane::kube {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using asio::ip::tcp;
using test_cluster::ClusterEnv;

// A file that cannot be opened gives an empty string rather than an error, since inserting from a
// closed file buffer adds nothing to the stream.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string unique_suffix() {
  // Computed once per process, so the namespace and scratch names of one run share a suffix from 0
  // to 999999. The process id is mixed into the seed so that two runs at the same time tend to
  // differ.
  static const std::string suffix = [] {
    std::mt19937 rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::random_device{}()));
    return std::to_string(rng() % 1000000);
  }();
  return suffix;
}

// One line of a CRI log file as the fake containers serve them.
std::string cri_line(int second, const std::string& text) {
  char stamp[64];
  // Splits seconds past 10:00:00 into minutes and seconds: 75 gives 10:01:15. Values from 0 to
  // 3599 keep the stamp a valid time.
  std::snprintf(stamp, sizeof(stamp), "2024-05-01T10:%02d:%02d.000000000Z", second / 60, second % 60);
  // The F tag marks a full line in the CRI log format; a partial line would carry P and be joined
  // with what follows it.
  return std::string(stamp) + " stdout F " + text + "\n";
}

// Creates the file when it is missing. The stream closes on return, which flushes the text, so
// another process that follows the file can read it from then on.
void append(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::app);
  out << text;
}

// Gives each test its own io_context, client, namespace and scratch directory. There is no
// background thread: io_ advances only inside run(), on the test's own thread, so callbacks and
// coroutines may write to a test's locals without locking.
class StreamsIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    auto made = StreamClient::create(io_.get_executor(), admin_config());
    ASSERT_TRUE(made.ok()) << made.error().text();
    client_ = *made;
    // The name is stored before the namespace is created, so TearDown tries to delete it even when
    // the creation reports an error. The counter is static because each test gets a new fixture
    // object; a plain member would give every test the number 1.
    ns_ = "lv-streams-" + unique_suffix() + "-" + std::to_string(++namespaces_made_);
    ASSERT_EQ(env().create_namespace(ns_), "");
    scratch_ = fs::temp_directory_path() / ("lv-streams-" + unique_suffix() + "-" + std::to_string(namespaces_made_));
    fs::create_directories(scratch_);
    // KWOK opens the log files in this directory by path and may run as another user, so access is
    // opened to everyone.
    fs::permissions(scratch_, fs::perms::all);
  }

  // GoogleTest also calls this after a SetUp that stopped early, so the client, the namespace and
  // the directory may each be unset. The results of the clean-up are dropped, so it cannot fail a
  // test that passed.
  void TearDown() override {
    if (client_ && !ns_.empty()) {
      (void)run(client_->rest().async_delete(ctx(), ResourcePath::core("namespaces").named(ns_)));
    }
    std::error_code ignored;
    if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
  }

  const ClusterEnv& env() const { return ClusterEnv::get(); }

  TransportConfig admin_config() const {
    TransportConfig c;
    std::string server = env().server();
    c.host = "127.0.0.1";
    // Takes what follows the last colon: a server address ending in :6443 gives 6443. The address
    // must therefore name its port.
    c.port = server.substr(server.rfind(':') + 1);
    // The TLS fields take the PEM text itself, not a path, so each file is read here.
    c.tls.ca_pem = read_file(env().ca_file());
    c.tls.client_cert_pem = read_file(env().value("LUMAVANE_ADMIN_CERT_FILE"));
    c.tls.client_key_pem = read_file(env().value("LUMAVANE_ADMIN_KEY_FILE"));
    return c;
  }

  // Runs `op` to its end; other work (a forwarder's listener) stays queued.
  template <class T>
  T run(asio::awaitable<T> op) {
    std::optional<T> out;
    std::exception_ptr failure;
    // The previous call left io_ stopped, and a stopped io_context returns from run() at once;
    // restart() must come first.
    io_.restart();
    asio::co_spawn(io_, std::move(op), [&](std::exception_ptr e, T value) {
      failure = e;
      out = std::move(value);
      // Ends io_.run() as soon as this operation is done. Without it, run() would go on for as
      // long as other work, such as a listener waiting for connections, is pending.
      io_.stop();
    });
    io_.run();
    // An exception from the coroutine is thrown again here in the test's thread. T must be a real
    // value type, since it is stored in an optional; this is why helpers with nothing to report
    // return an int.
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
  }

  // The 30 s start anew with each call, so every operation that asks for a context gets its own
  // deadline.
  static CallContext ctx() { return CallContext::with_timeout(30s); }

  // A pod of this test with containers app and sidecar, Running.
  void make_pod(const std::string& name) {
    bj::value pod = {
        {"apiVersion", "v1"},
        {"kind", "Pod"},
        {"metadata", {{"name", name}}},
        {"spec",
         {{"containers", bj::array{bj::object{{"name", "app"}, {"image", "registry.example/app:1"}},
                                   bj::object{{"name", "sidecar"}, {"image", "registry.example/side:1"}}}}}}};
    auto made = run(client_->rest().async_create(ctx(), ResourcePath::core("pods").in(ns_), pod));
    ASSERT_TRUE(made.ok()) << made.error().text();
    // 1200 rounds with 50 ms between them give the pod at least a minute to start.
    for (int i = 0; i < 1200; ++i) {
      auto got = run(client_->rest().async_get(ctx(), ResourcePath::core("pods").in(ns_).named(name)));
      ASSERT_TRUE(got.ok()) << got.error().text();
      // The phase may not be set yet, so a missing one counts as not running and the loop asks
      // again.
      auto* phase = got->as_object().at("status").as_object().if_contains("phase");
      if (phase && *phase == "Running") return;
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "pod " << name << " did not become Running";
  }

  // A KWOK object (Logs, Attach, PortForward) for one pod; KWOK reads it
  // asynchronously, so a test waits for it to take effect.
  void make_kwok_object(const std::string& resource, const std::string& kind, const std::string& pod, bj::object spec) {
    // The object takes the pod's own name and namespace, which is how it is tied to that one pod.
    bj::value object = {{"apiVersion", "kwok.x-k8s.io/v1alpha1"},
                        {"kind", kind},
                        {"metadata", {{"name", pod}, {"namespace", ns_}}},
                        {"spec", std::move(spec)}};
    auto made = run(
        client_->rest().async_create(ctx(), ResourcePath::of("kwok.x-k8s.io", "v1alpha1", resource).in(ns_), object));
    ASSERT_TRUE(made.ok()) << made.error().text();
  }

  // Targets the app container and leaves input and terminal at their defaults; a test that needs
  // them sets them on the returned request.
  ExecRequest exec_request(const std::string& pod, std::vector<std::string> command) const {
    ExecRequest r;
    r.ns = ns_;
    r.pod = pod;
    r.container = "app";
    r.command = std::move(command);
    return r;
  }

  // Declared before client_, so it is destroyed after it: the client was created on this context's
  // executor.
  asio::io_context io_;
  std::shared_ptr<StreamClient> client_;
  std::string ns_;
  fs::path scratch_;
  static inline int namespaces_made_ = 0;
};

TEST_F(StreamsIntegration, OneShotExecCollectsOutputErrorOutputAndExitCode) {
  make_pod("exec");
  auto result = run(
      async_exec_collect(ctx(), *client_, exec_request("exec", {"sh", "-c", "echo out; echo err >&2; exit 3"}), ""));
  // A command that exits with 3 still counts as a completed exec: the result is ok and the code is
  // found in its status. Only a failure to run the exchange makes the result itself an error.
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->output, "out\n");
  EXPECT_EQ(result->error_output, "err\n");
  // The text after << is evaluated only when the assertion fails, so the error is not touched
  // while an exit code is present.
  ASSERT_TRUE(result->status.exit_code.has_value()) << result->status.error->text();
  EXPECT_EQ(*result->status.exit_code, 3);

  auto ok = run(async_exec_collect(ctx(), *client_, exec_request("exec", {"cat", "hello.txt"}), ""));
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(ok->output, "hello from the test cluster\n");
  EXPECT_TRUE(ok->status.succeeded());
}

TEST_F(StreamsIntegration, InputEndsWithTheCloseMessageSoTheCommandFinishes) {
  make_pod("input");
  // More than one WebSocket message of input, echoed back whole.
  std::string input;
  // The text comes to 328890 bytes: 20000 lines of 12 fixed characters plus 88890 digits.
  for (int i = 0; i < 20000; ++i) input += "input line " + std::to_string(i) + "\n";
  // cat ends only when its input ends, so without the close it would wait until the 30 s deadline
  // and the status below would hold an error.
  auto result = run(async_exec_collect(ctx(), *client_, exec_request("input", {"cat"}), input));
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->output.size(), input.size());
  // Compared as a plain condition so that a mismatch does not print both long texts; the size
  // check above already gives a short hint.
  EXPECT_TRUE(result->output == input);
  EXPECT_TRUE(result->status.succeeded()) << (result->status.error ? result->status.error->text() : "");
}

TEST_F(StreamsIntegration, MissingBinaryGivesTheRuntimesErrorText) {
  make_pod("missing");
  auto result = run(async_exec_collect(ctx(), *client_, exec_request("missing", {"no-such-command"}), ""));
  ASSERT_TRUE(result.ok()) << result.error().text();
  // The session opened and then the runtime could not start the command, so the result is ok while
  // its status has an error in place of an exit code.
  EXPECT_FALSE(result->status.exit_code.has_value());
  ASSERT_TRUE(result->status.error.has_value());
  EXPECT_NE(result->status.error->text().find("executable file not found in $PATH"), std::string::npos)
      << result->status.error->text();
  // A non-null status shows that the error came from the server's Status object and was not made
  // up by the client.
  EXPECT_NE(api_status_of(*result->status.error), nullptr);
}

TEST_F(StreamsIntegration, ExecOnAMissingPodKeepsTheServersStatus) {
  auto result = run(async_exec_collect(ctx(), *client_, exec_request("no-such-pod", {"true"}), ""));
  // Here no session comes about at all, so the error is the result's own and not part of an exit
  // status.
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(is_not_found(result.error())) << result.error().text();
}

TEST_F(StreamsIntegration, DeadlineEndsARunningCommandAndKeepsItsOutput) {
  make_pod("slow");
  // Time enough for a loaded machine to start the command and print, far
  // less than its sleep: a deadline error means the command was cut short.
  auto result = run(async_exec_collect(CallContext::with_timeout(10s), *client_,
                                       exec_request("slow", {"sh", "-c", "echo before; sleep 60"}), ""));
  // The deadline is reported in the status and not as a failed result, because a failed result
  // would have no place for the output read so far.
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->output, "before\n");
  ASSERT_TRUE(result->status.error.has_value());
  EXPECT_TRUE(is_deadline_exceeded(*result->status.error)) << result->status.error->text();
}

// The session with a terminal: a resize reaches the terminal, input reaches
// the shell, and the terminal's end of input (Ctrl-D) ends it. (The fake
// runtime's terminal does not pass a closed input on to the shell.) The
// resize travels on its own channel and the runtime applies it apart from
// the input, so the shell is asked for its size until it has it.
TEST_F(StreamsIntegration, InteractiveTerminalTakesInputResizesAndEnds) {
  make_pod("tty");
  ExecRequest r = exec_request("tty", {"sh"});
  r.input = true;
  r.tty = true;
  // The background context sets no deadline, so the session can last through as many questions as
  // the resize needs.
  auto opened = run(ExecSession::async_exec(CallContext::background(), *client_, r));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  auto session = std::move(*opened);
  EXPECT_EQ(session.protocol(), ChannelProtocol::v5);

  // A coroutine lambda reads its captures from the closure object, so drive and wait_for must be
  // named locals that outlive the awaitables they return; calling a temporary lambda would leave
  // the captures dangling.
  auto drive = [&]() -> asio::awaitable<std::pair<std::string, ExitStatus>> {
    std::string seen;
    // Reads events until the text seen so far contains the needle, and then returns nullopt. A
    // value means the session ended first: either the command's own status or a failed read packed
    // into one.
    auto wait_for = [&](std::string needle) -> asio::awaitable<std::optional<ExitStatus>> {
      while (seen.find(needle) == std::string::npos) {
        auto event = co_await session.async_next();
        if (!event) co_return ExitStatus{std::nullopt, event.error()};
        if (event->kind == ExecEvent::Kind::exited) co_return event->status;
        // A terminal merges the command's two outputs into one, so nothing should arrive as error
        // output.
        EXPECT_NE(event->kind, ExecEvent::Kind::error_output);
        seen += event->data;
      }
      co_return std::nullopt;
    };
    // The size is given as width 123 and height 45, while stty prints rows before columns; the
    // loop below therefore looks for "45 123".
    EXPECT_TRUE((co_await session.async_resize({123, 45})).ok());
    for (int ask = 0; ask < 200 && seen.find("45 123") == std::string::npos; ++ask) {
      const std::string n = std::to_string(ask);
      // The terminal echoes the typed line, so the marker is written as a sum: the echo shows
      // marker-$((6*7))-0 and only the shell's answer shows marker-42-0. The number changes with
      // each question because seen keeps the older answers, which would otherwise match at once.
      const std::string ask_size = "stty size; echo marker-$((6*7))-" + n + "\n";
      std::string answered = "marker-42-" + n;
      EXPECT_TRUE((co_await session.async_write_input(ask_size)).ok());
      // stty runs before echo, so once the marker is here the size has arrived too and the loop
      // condition can judge it.
      if (auto early = co_await wait_for(std::move(answered))) co_return std::make_pair(seen, *early);
    }
    // Ctrl-D means end of input only at the start of a line. Every question ended with a newline,
    // so none is half typed here.
    EXPECT_TRUE((co_await session.async_write_input("\x04")).ok());
    // Keeps reading until the exit event, so output printed while the shell ends is part of the
    // failure message.
    for (;;) {
      auto event = co_await session.async_next();
      if (!event) co_return std::make_pair(seen, ExitStatus{std::nullopt, event.error()});
      if (event->kind == ExecEvent::Kind::exited) co_return std::make_pair(seen, event->status);
      seen += event->data;
    }
  };
  auto [seen, status] = run(drive());
  EXPECT_NE(seen.find("45 123"), std::string::npos) << seen;
  EXPECT_TRUE(status.succeeded()) << (status.error ? status.error->text() : std::to_string(*status.exit_code));
}

TEST_F(StreamsIntegration, V4ProtocolRunsCommandsButCannotEndInputAlone) {
  make_pod("v4");
  auto target = exec_target(exec_request("v4", {"sh", "-c", "echo via-v4; echo e >&2; exit 2"}));
  ASSERT_TRUE(target.ok());
  // Opened through async_open because it takes the list of protocols to offer; with v4 as the only
  // offer the server cannot choose v5.
  auto opened = run(ExecSession::async_open(ctx(), *client_, *target, {ChannelProtocol::v4}, ChannelStreamOptions{}));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  auto session = std::move(*opened);
  EXPECT_EQ(session.protocol(), ChannelProtocol::v4);
  // The refusal must leave the session usable: the same session is drained below and still has to
  // deliver both outputs and the exit code.
  auto closed = run(session.async_close_input());
  ASSERT_FALSE(closed.ok());
  EXPECT_TRUE(closed.error().is(StreamErrc::close_unsupported));

  // Collects events until the command exits. A failed read goes into status.error beside the
  // output gathered so far, so the assertion on the exit code can print it.
  auto drain = [&]() -> asio::awaitable<ExecResult> {
    ExecResult out;
    for (;;) {
      auto event = co_await session.async_next();
      if (!event) {
        out.status.error = event.error();
        co_return out;
      }
      if (event->kind == ExecEvent::Kind::exited) {
        out.status = event->status;
        co_return out;
      }
      (event->kind == ExecEvent::Kind::output ? out.output : out.error_output) += event->data;
    }
  };
  auto result = run(drain());
  EXPECT_EQ(result.output, "via-v4\n");
  EXPECT_EQ(result.error_output, "e\n");
  ASSERT_TRUE(result.status.exit_code.has_value()) << result.status.error->text();
  EXPECT_EQ(*result.status.exit_code, 2);
}

// Pings keep a quiet session alive past the idle limit, through the API
// server's own WebSocket (v5) and through its proxy to the kubelet (v4).
TEST_F(StreamsIntegration, QuietSessionsOutliveTheIdleLimit) {
  make_pod("quiet");
  ChannelStreamOptions options;
  // The command is silent for 3 s, three times this limit, so without pings the session would be
  // given up before the output comes.
  options.idle_timeout = 1s;
  for (auto protocol : {ChannelProtocol::v5, ChannelProtocol::v4}) {
    auto target = exec_target(exec_request("quiet", {"sh", "-c", "sleep 3; echo late"}));
    auto opened = run(ExecSession::async_open(ctx(), *client_, *target, {protocol}, options));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    auto session = std::move(*opened);
    // The first event must already be the late output; an idle timeout would show up here as an
    // error.
    auto event = run(session.async_next());
    ASSERT_TRUE(event.ok()) << protocol_name(protocol) << ": " << event.error().text();
    EXPECT_EQ(event->data, "late\n");
  }
}

TEST_F(StreamsIntegration, AttachStreamsWhatTheContainerWrites) {
  make_pod("attached");
  std::string file = (scratch_ / "attach.log").string();
  // Appending nothing creates the file, so it exists before the Attach object names it.
  append(file, "");
  make_kwok_object("attaches", "Attach", "attached", {{"attaches", bj::array{bj::object{{"logsFile", file}}}}});
  AttachRequest r;
  r.ns = ns_;
  r.pod = "attached";
  r.container = "app";
  r.error_output = false;
  auto opened = run(ExecSession::async_attach(ctx(), *client_, r));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  auto session = std::move(*opened);
  // KWOK may take a moment to pick up the Attach object: lines are written
  // until one is seen.
  auto read_until_seen = [&]() -> asio::awaitable<std::string> {
    std::string seen;
    while (seen.find("attached-line") == std::string::npos) {
      auto event = co_await session.async_next();
      if (!event) co_return "failed: " + event.error().text();
      if (event->kind == ExecEvent::Kind::exited) {
        co_return seen + " exited: " + (event->status.error ? event->status.error->text() : "with a code");
      }
      seen += event->data;
    }
    co_return seen;
  };
  auto keep_writing = [&]() -> asio::awaitable<void> {
    asio::steady_timer pause(co_await asio::this_coro::executor);
    // 50 lines at 200 ms apart take 10 s, which also serves as the time limit of the test. The
    // index doubles as the second in the stamp, so the times rise.
    for (int i = 0; i < 50; ++i) {
      append(file, cri_line(i, "attached-line"));
      pause.expires_after(200ms);
      co_await pause.async_wait(asio::use_awaitable);
    }
  };
  auto watch = [&]() -> asio::awaitable<std::string> {
    using namespace asio::experimental::awaitable_operators;
    // The first side to finish wins and the other is cancelled. Index 0 means the reader returned;
    // otherwise the writer ran through all its lines first.
    auto outcome = co_await (read_until_seen() || keep_writing());
    co_return outcome.index() == 0 ? std::get<0>(outcome) : std::string("nothing seen in 10 s");
  };
  auto seen = run(watch());
  EXPECT_NE(seen.find("attached-line"), std::string::npos) << seen;
  session.abort();
}

// Several forwarded connections at once, each sending its own bytes and
// ending its input before reading anything back: every byte comes back.
TEST_F(StreamsIntegration, PortForwardRelaysConcurrentConnectionsBothWays) {
  make_pod("forward");
  PortForwarderOptions options;
  options.quiet_after_local_end = 500ms;
  // Declared before the forwarder and so destroyed after it, because the callback holds a
  // reference to this vector.
  std::vector<std::string> errors;
  options.on_connection_error = [&](const Error& e) { errors.push_back(e.text()); };
  auto forwarder = PortForwarder::start(client_, ns_, "forward", 8080, options);
  ASSERT_TRUE(forwarder.ok()) << forwarder.error().text();
  // 8080 is the pod's port; the connections below go to the local port the forwarder listens on,
  // which has to be asked for.
  const std::uint16_t port = (*forwarder)->local_port();
  ASSERT_NE(port, 0);

  constexpr int kConnections = 6;
  // 3145745 bytes: large enough to pass through in many pieces, and odd, so the last piece does
  // not fill a buffer of even size.
  constexpr std::size_t kBytes = 3 * 1024 * 1024 + 17;
  std::vector<std::size_t> received(kConnections, 0);
  // vector<bool> packs several flags into one word, so writes from different threads would
  // collide; here all connections run on the one thread inside run().
  std::vector<bool> intact(kConnections, false);

  auto one = [&](int i) -> asio::awaitable<void> {
    using namespace asio::experimental::awaitable_operators;
    auto ex = co_await asio::this_coro::executor;
    tcp::socket socket(ex);
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    std::string sent(kBytes, '\0');
    // Each connection gets the same pattern shifted by 7: the first bytes are 0 for connection 0
    // and 7 for connection 1. Bytes delivered to the wrong connection therefore make the
    // comparison fail.
    for (std::size_t j = 0; j < kBytes; ++j) sent[j] = static_cast<char>((j * 31 + i * 7) & 0xff);
    std::string back;
    auto send = [&]() -> asio::awaitable<void> {
      co_await asio::async_write(socket, asio::buffer(sent), asio::use_awaitable);
      // Closes only the sending half, so the far end sees the end of input while the echo can
      // still be read.
      socket.shutdown(tcp::socket::shutdown_send);
    };
    auto receive = [&]() -> asio::awaitable<void> {
      std::vector<char> buf(64 * 1024);
      for (;;) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
        // The bytes are appended before the error is looked at. The end of the stream and a broken
        // connection both end the loop; a broken one shows up as missing bytes.
        back.append(buf.data(), n);
        if (ec) co_return;
      }
    };
    // Both directions run at once. If nobody read the echo while 3 MB are being written, the
    // buffers along the way could fill up and stall the writer.
    co_await (send() && receive());
    received[i] = back.size();
    intact[i] = back == sent;
  };
  auto all = [&]() -> asio::awaitable<int> {
    auto ex = co_await asio::this_coro::executor;
    using Op = decltype(asio::co_spawn(ex, one(0), asio::deferred));
    std::vector<Op> ops;
    // A deferred operation does not start when it is created; the group below starts them all
    // together.
    for (int i = 0; i < kConnections; ++i) ops.push_back(asio::co_spawn(ex, one(i), asio::deferred));
    // Waits for every connection, even after one has failed. The first part of the result is the
    // order of completion, the second holds one exception pointer per connection.
    auto [order, failures] = co_await asio::experimental::make_parallel_group(std::move(ops))
                                 .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    int failed = 0;
    for (auto& f : failures) failed += f ? 1 : 0;
    co_return failed;
  };
  EXPECT_EQ(run(all()), 0);
  for (int i = 0; i < kConnections; ++i) {
    EXPECT_EQ(received[i], kBytes) << "connection " << i;
    EXPECT_TRUE(intact[i]) << "connection " << i;
  }
  // front() is reached only when the check fails, and then the vector has an element.
  EXPECT_TRUE(errors.empty()) << errors.front();
  (*forwarder)->stop();
}

TEST_F(StreamsIntegration, PortForwardErrorChannelTextIsTheConnectionsError) {
  make_pod("refused");
  // The pod's port leads to a port where nothing listens.
  test_cluster::RefusingPort refusing;
  int closed_port = refusing.port();
  make_kwok_object(
      "portforwards", "PortForward", "refused",
      {{"forwards", bj::array{bj::object{{"target", {{"address", "127.0.0.1"}, {"port", closed_port}}}}}}});

  // The callback refers to this vector, so it is declared ahead of the forwarder and outlives it.
  std::vector<Error> errors;
  PortForwarderOptions options;
  options.on_connection_error = [&](const Error& e) { errors.push_back(e); };
  auto forwarder = PortForwarder::start(client_, ns_, "refused", 8080, options);
  ASSERT_TRUE(forwarder.ok()) << forwarder.error().text();
  auto try_once = [&]() -> asio::awaitable<int> {
    tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), (*forwarder)->local_port()},
                                  asio::use_awaitable);
    co_await asio::async_write(socket, asio::buffer(std::string("ping")), asio::use_awaitable);
    char c;
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(&c, 1), asio::as_tuple(asio::use_awaitable));
    EXPECT_EQ(n, 0u);
    co_return 0;
  };
  // KWOK reads the PortForward object asynchronously; the echo server
  // answers until it has.
  for (int i = 0; i < 600 && errors.empty(); ++i) {
    run(try_once());
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_TRUE(errors.front().is(StreamErrc::port_forward_failed)) << errors.front().text();
  // The text must name the pod's port 8080 and, below, the closed port behind it. The second is
  // known only to the server side, so finding it shows that its own message was passed on.
  EXPECT_NE(errors.front().text().find("error forwarding port 8080"), std::string::npos) << errors.front().text();
  EXPECT_NE(errors.front().text().find(std::to_string(closed_port)), std::string::npos) << errors.front().text();
}

// Adds pods whose logs come from files in the scratch directory. A test plays the container by
// appending to current_, and read_all collects a finished log.
class LogStreams : public StreamsIntegration {
 protected:
  // A pod whose app container serves `current` and `previous`.
  void make_logged_pod(const std::string& name, const std::string& current, const std::string& previous) {
    make_pod(name);
    current_ = (scratch_ / (name + ".log")).string();
    auto previous_file = (scratch_ / (name + "-previous.log")).string();
    // Both files are filled before the Logs object exists, so whoever reads them through it finds
    // the starting lines.
    append(current_, current);
    append(previous_file, previous);
    make_kwok_object("logs", "Logs", name,
                     {{"logs", bj::array{bj::object{{"containers", bj::array{"app"}},
                                                    {"logsFile", current_},
                                                    {"previousLogsFile", previous_file},
                                                    {"follow", true}}}}});
    // Until KWOK has read the object it serves the cluster's default log.
    LogOptions probe;
    probe.container = "app";
    for (int i = 0; i < 600; ++i) {
      auto lines = read_all(name, probe);
      // The first line tells the test's log from the default one, so `current` must begin with a
      // line whose text is "first". A failed read gives a line starting with "failed: " and just
      // leads to another try.
      if (!lines.empty() && lines.front() == "first") return;
      std::this_thread::sleep_for(100ms);
    }
    FAIL() << "KWOK did not take up the Logs object of " << name;
  }

  // Opens a new stream for each call and reads it to its end. It suits logs that end: a followed
  // one would hold the call until the context's 30 s are over.
  std::vector<std::string> read_all(const std::string& pod, LogOptions options) {
    auto go = [&]() -> asio::awaitable<std::vector<std::string>> {
      std::vector<std::string> lines;
      auto stream = co_await LogStream::async_open(ctx(), *client_, ns_, pod, options);
      if (!stream) co_return std::vector<std::string>{"failed: " + stream.error().text()};
      for (;;) {
        auto line = co_await stream->async_next_line();
        if (!line) {
          lines.push_back("failed: " + line.error().text());
          co_return lines;
        }
        // A read has three outcomes: an error, an empty optional at the end of the log, or a line.
        if (!*line) co_return lines;
        lines.emplace_back(**line);
      }
    };
    return run(go());
  }

  // Path of the current log of the pod made last, for tests that append to it later.
  std::string current_;
};

TEST_F(LogStreams, TailPreviousAndTimestamps) {
  make_logged_pod("logs", cri_line(0, "first") + cri_line(1, "second") + cri_line(2, "third"),
                  cri_line(0, "old one") + cri_line(1, "old two"));
  LogOptions all;
  all.container = "app";
  EXPECT_EQ(read_all("logs", all), (std::vector<std::string>{"first", "second", "third"}));

  LogOptions tail = all;
  // Two of the three lines remain, and they are the last two.
  tail.tail_lines = 2;
  EXPECT_EQ(read_all("logs", tail), (std::vector<std::string>{"second", "third"}));

  LogOptions previous = all;
  previous.previous = true;
  EXPECT_EQ(read_all("logs", previous), (std::vector<std::string>{"old one", "old two"}));

  // Starts from the tail options but keeps one line, the third, whose stamp is 2 s past 10:00:00.
  LogOptions stamped = tail;
  stamped.tail_lines = 1;
  stamped.timestamps = true;
  auto lines = read_all("logs", stamped);
  ASSERT_EQ(lines.size(), 1u);
  // Twenty characters reach just past the dot after the seconds, so the number of decimals does
  // not matter. The end of the line is checked apart from that for the same reason.
  EXPECT_EQ(lines[0].substr(0, 20), "2024-05-01T10:00:02.");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), " third");
}

TEST_F(LogStreams, MissingContainerKeepsTheServersStatus) {
  // No Logs object is needed, as the request fails on the container's name before any log is read.
  make_pod("nolog");
  LogOptions options;
  options.container = "no-such-container";
  auto stream = run(LogStream::async_open(ctx(), *client_, ns_, "nolog", options));
  ASSERT_FALSE(stream.ok());
  const ApiStatus* status = api_status_of(stream.error());
  // Checked before use: an error that did not come from the API server has no status to look into.
  ASSERT_NE(status, nullptr) << stream.error().text();
  EXPECT_EQ(status->code, 400);
  EXPECT_NE(stream.error().text().find("no-such-container"), std::string::npos) << stream.error().text();
}

// A followed log delivers lines written after it opened, outlives the
// client's 10 s request limit, and ends at once on cancellation.
TEST_F(LogStreams, FollowDeliversNewLinesAndEndsOnCancellation) {
  make_logged_pod("follow", cri_line(0, "first"), "");
  LogOptions options;
  options.container = "app";
  options.follow = true;
  // This local hides the fixture's ctx() helper. It has no deadline, and the stream is opened with
  // it, so cancelling it later has to reach a read that is already waiting.
  auto ctx = CallContext::background();
  auto opened = run(LogStream::async_open(ctx, *client_, ns_, "follow", options));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  auto stream = std::move(*opened);

  // Puts the three outcomes of a read into one string: "failed: " with the error, "end", or the
  // line itself.
  auto next = [&]() -> asio::awaitable<std::string> {
    auto line = co_await stream.async_next_line();
    if (!line) co_return "failed: " + line.error().text();
    if (!*line) co_return "end";
    co_return std::string(**line);
  };
  EXPECT_EQ(run(next()), "first");
  // Written only after the first line was read, so it can arrive only if the stream is really
  // following the file.
  append(current_, cri_line(1, "written later"));
  EXPECT_EQ(run(next()), "written later");

  // Quiet for longer than the per-request limit the engine's clients use.
  auto pause = [&]() -> asio::awaitable<int> {
    // One second more than the 10 s limit. Waiting on io_ and not by sleeping lets timers of the
    // client fire during the pause, as they would in a running program.
    asio::steady_timer t(co_await asio::this_coro::executor, 11s);
    co_await t.async_wait(asio::use_awaitable);
    co_return 0;
  };
  run(pause());
  append(current_, cri_line(2, "after a quiet while"));
  EXPECT_EQ(run(next()), "after a quiet while");

  auto cancel_soon = [&]() -> asio::awaitable<std::string> {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer t(co_await asio::this_coro::executor, 300ms);
    auto cancel = [&]() -> asio::awaitable<void> {
      co_await t.async_wait(asio::use_awaitable);
      ctx.cancel();
      // This side must not finish right after the cancel, or it would win the race below before
      // the read could report its error.
      asio::steady_timer never(co_await asio::this_coro::executor, 60s);
      co_await never.async_wait(asio::use_awaitable);
    };
    auto outcome = co_await (next() || cancel());
    co_return outcome.index() == 0 ? std::get<0>(outcome) : "cancel branch won";
  };
  // Without the cancel reaching the read, the cancel branch would win after its minute.
  auto ended = run(cancel_soon());
  // Searching backwards from position 0 can match only there, so this tests that the text starts
  // with "failed: ".
  EXPECT_EQ(ended.rfind("failed: ", 0), 0u) << ended;
  EXPECT_NE(ended.find("context canceled"), std::string::npos) << ended;
}

}  // namespace
}  // namespace lumavane::kube
