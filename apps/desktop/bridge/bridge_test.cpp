/*
 * Checks the bridge's parts without an engine or a socket. The guard and RPC tests run plain
 * functions over tables of cases. The folder tests write a small site to a temporary directory,
 * load it into a StaticFolder and pass requests straight to serve_file, so the answers come from
 * the copy in memory.
 */
#include "http_server.hpp"
#include "loopback_guard.hpp"
#include "page_scripts.hpp"
#include "rpc_exchange.hpp"
#include "static_folder.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <filesystem>
#include <fstream>

namespace lumavane::bridge {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

TEST(LoopbackGuard, HostMustNameLoopbackAndThePort) {
  struct Case {
    std::string_view host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:3005", true},     {"localhost:3005", true},
      {"LocalHost:3005", true},     {"127.0.0.1:3006", false},
      {"localhost", false},         {"127.0.0.1", false},
      {"evil.example:3005", false}, {"localhost.evil.example:3005", false},
      {"127.0.0.2:3005", false},    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host, 3005), c.allowed) << c.host;
}

// Presence is passed apart from the text so that a missing header can be allowed without allowing
// unusable text. Browsers send the literal "null" for opaque origins, such as sandboxed frames,
// and it must not count as absent.
TEST(LoopbackGuard, OriginMustBeAbsentOrTheBridgeItself) {
  struct Case {
    std::string_view origin;
    bool present;
    bool allowed;
  } cases[] = {
      {"", false, true},
      {"http://127.0.0.1:3005", true, true},
      {"http://localhost:3005", true, true},
      {"https://127.0.0.1:3005", true, false},
      {"http://localhost:3000", true, false},
      {"http://evil.example", true, false},
      {"null", true, false},
      {"", true, false},
      {"lumavane://localhost", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_origin(c.origin, c.present, 3005), c.allowed) << c.origin;
}

TEST(RpcExchange, BodyGivesMethodAndParams) {
  // std::get throws if the variant holds a refusal, so a wrongly refused body fails the test
  // without a check of its own.
  auto call = std::get<RpcCall>(parse_rpc_body(R"({"method":"pods.list","params":{"namespace":"all"}})"));
  EXPECT_EQ(call.method, "pods.list");
  ASSERT_TRUE(call.params);
  EXPECT_EQ(*call.params, json::parse(R"({"namespace":"all"})"));

  // Absent and null params both reach the engine as "params": null.
  EXPECT_FALSE(std::get<RpcCall>(parse_rpc_body(R"({"method":"clusters.listContexts","params":null})")).params);
  EXPECT_FALSE(std::get<RpcCall>(parse_rpc_body(R"({"method":"clusters.listContexts"})")).params);
}

// The bodies stop at different steps: "not json" at the parser, "[1]" at the object check and the
// numeric method at the name check. The interface can read the same error shape from each.
TEST(RpcExchange, UnusableBodiesAreRefused) {
  for (std::string_view body : {"", "not json", "[1]", R"({"params":{}})", R"({"method":7})", R"({"method":""})"}) {
    auto parsed = parse_rpc_body(body);
    ASSERT_TRUE(std::holds_alternative<RpcAnswer>(parsed)) << body;
    const auto& answer = std::get<RpcAnswer>(parsed);
    EXPECT_EQ(answer.status, 400u) << body;
    EXPECT_TRUE(json::parse(answer.body).at("error").at("message").is_string()) << body;
  }
}

// The status depends on whether the failure text parses as a JSON object. An object keeps its
// code, be it a number or a string, and travels with 200; other text becomes the message of a 502.
// The last row is valid JSON but no object, so it is wrapped as text with its quotes.
TEST(RpcExchange, FailuresKeepTheEngineErrorObject) {
  struct Case {
    std::string_view failure;
    unsigned status;
    std::string_view body;
  } cases[] = {
      {R"({"code":-32601,"message":"Method 'x.y' not found"})", 200,
       R"({"error":{"code":-32601,"message":"Method 'x.y' not found"}})"},
      {R"({"code":"ENGINE_UNAVAILABLE","message":"Engine process exited"})", 200,
       R"({"error":{"code":"ENGINE_UNAVAILABLE","message":"Engine process exited"}})"},
      {"Request 'gitops.scan' timed out after 20s", 502,
       R"({"error":{"message":"Request 'gitops.scan' timed out after 20s"}})"},
      {R"("a JSON string")", 502, R"({"error":{"message":"\"a JSON string\""}})"},
  };
  for (const auto& c : cases) {
    auto answer = answer_failure(c.failure);
    EXPECT_EQ(answer.status, c.status) << c.failure;
    EXPECT_EQ(json::parse(answer.body), json::parse(c.body)) << c.failure;
  }
  // These compare exact text, because the result's JSON is passed through as given rather than
  // parsed and written anew.
  EXPECT_EQ(answer_result("null").body, R"({"result":null})");
  EXPECT_EQ(answer_result(R"({"a":[1]})").body, R"({"result":{"a":[1]}})");
}

class StaticFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("bridge-test-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "docs");
    // The page has one inline script and one loaded by src. The policy test looks for the hash of
    // the inline text, and the lookup test expects this page for unknown paths.
    write("index.html", "<html><head><script>var a=1;</script><script src=\"/x.js\"></script></head></html>");
    write("404.html", "<html>not found page</html>");
    write("x.js", "console.log(1)");
    write("docs/index.html", "<html>docs</html>");
    write("about.html", "<html>about</html>");
    std::string error;
    folder_ = StaticFolder::load(root_, error);
    ASSERT_EQ(error, "");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& name, std::string_view content) {
    // The temporary stream closes at the end of the statement, so the file is complete before load
    // reads it. The stream creates no directories, which is why SetUp makes "docs" first.
    std::ofstream(root_ / name, std::ios::binary) << content;
  }

  // This goes past handle_request, so these requests need no Host header.
  Response get(std::string_view target, http::verb verb = http::verb::get) {
    Request request{verb, target, 11};
    return serve_file(request, folder_);
  }

  fs::path root_;
  StaticFolder folder_;
};

// "/about" finds about.html and "/docs" finds docs/index.html. An unknown path gets the root page
// with 200, not the 404 page. The query is cut off and "%75" becomes "u" before the lookup.
TEST_F(StaticFolderTest, LookupOrderIsTheDesktopProgramsOne) {
  struct Case {
    std::string_view target;
    std::string_view body;
  } cases[] = {
      {"/x.js", "console.log(1)"},
      {"/about", "<html>about</html>"},
      {"/docs", "<html>docs</html>"},
      {"/404.html", "<html>not found page</html>"},
      {"/no/such/file", "<html><head><script>var a=1;</script><script src=\"/x.js\"></script></head></html>"},
      {"/x.js?v=2", "console.log(1)"},
      {"/abo%75t", "<html>about</html>"},
  };
  for (const auto& c : cases) {
    auto response = get(c.target);
    EXPECT_EQ(response.result(), http::status::ok) << c.target;
    EXPECT_EQ(response.body(), c.body) << c.target;
  }
  EXPECT_EQ(get("/x.js")[http::field::content_type], "text/javascript; charset=utf-8");
}

TEST_F(StaticFolderTest, HtmlCarriesThePolicyWithItsOwnScriptHashes) {
  auto page = get("/");
  const std::string policy(page["Content-Security-Policy"]);
  EXPECT_NE(policy.find(tools::csp_hash_source("var a=1;")), std::string::npos) << policy;
  // The port wildcard is needed because the engine's stream port is known only from the handshake.
  EXPECT_NE(policy.find("connect-src 'self' http://127.0.0.1:* ws://127.0.0.1:*"), std::string::npos) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  auto script = get("/x.js");
  EXPECT_EQ(script.find("Content-Security-Policy"), script.end());
}

TEST_F(StaticFolderTest, OnlyGetAndHeadReadFiles) {
  EXPECT_EQ(get("/x.js", http::verb::post).result(), http::status::method_not_allowed);
  auto head = get("/x.js", http::verb::head);
  EXPECT_EQ(head.result(), http::status::ok);
  EXPECT_TRUE(head.body().empty());
  // "console.log(1)" has 14 characters, and HEAD must report that length even though its body is
  // empty.
  EXPECT_EQ(head[http::field::content_length], "14");
}

// load reports a missing folder through its error text and does not throw, so the message has to
// name the path.
TEST(StaticFolder, MissingFolderIsReported) {
  std::string error;
  StaticFolder::load("/nonexistent/lumavane-out", error);
  EXPECT_NE(error.find("/nonexistent/lumavane-out"), std::string::npos);
}

}  // namespace
}  // namespace lumavane::bridge
