// The built-in cluster methods on the wire: params, results, error texts and
// log lines, over a store in a temporary HOME.

#include "cluster_handlers.hpp"

#include <gtest/gtest.h>

#include "cluster/testing/store_fixture.hpp"
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::engine {
namespace {

using cluster::testing::kubeconfig_text;

// Quotes a string for pasting into an expected reply, escaping the quote, the backslash and the
// newline. Other control characters go in raw, so a text with a tab in it would not come out as
// valid JSON. For example, the two lines of "kind: x" and "user: y" become one literal with \n
// between them.
std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Runs the real handlers over a manager of its own for each test and talks to them in lines of
// JSON. The server works on manager_ and runner_ by reference, so TearDown must end the server
// while both members are still alive.
class ClusterMethods : public cluster::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // These variables could lead detection to files outside the temporary home, and the exact
    // replies below would then depend on the machine.
    for (const char* v : {"KUBECONFIG", "USERPROFILE", "ALLUSERSPROFILE", "PROGRAMDATA"}) unsetenv(v);
    auto m = cluster::NewManager("", ps_.executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
    // The methods are registered before the server starts, so the first request already finds
    // them.
    registerClusterHandlers(ps_.server(), *manager_, runner_);
    ps_.start();
  }
  // The server is finished and waited for before the base class takes the home down, since a
  // handler may still be working on files there.
  void TearDown() override {
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
    TempHome::TearDown();
  }
  // Takes the params as raw text with its leading comma, such as ,"params":null, so a test can
  // send values of the wrong type or, with the default, no params member at all. One request is
  // under way at a time, so the next line is taken as its reply and the id can stay 7.
  std::string call(const std::string& method, const std::string& params_member = "") {
    ps_.send(R"({"jsonrpc":"2.0","id":7,"method":")" + method + "\"" + params_member + "}\n");
    return ps_.next_line().value_or("no reply");
  }
  // The code goes in unquoted, as a number, while the message is escaped. The whole line is
  // compared, so the order of the members counts too.
  static std::string error(const std::string& code, const std::string& message) {
    return R"({"jsonrpc":"2.0","id":7,"error":{"code":)" + code + R"(,"message":)" + json_text(message) + "}}";
  }

  ipc::testing::LogCapture log_;
  ipc::testing::PipeServer ps_;
  std::unique_ptr<cluster::Manager> manager_;
  diagnostics::Runner runner_;
};

TEST_F(ClusterMethods, ImportAnswersItsResultAndLogsIt) {
  auto text = kubeconfig_text({{"a", "https://192.0.2.1:6443"}}, "a");
  auto line = call("clusters.importKubeconfig", R"(,"params":{"rawYaml":)" + json_text(text) + R"(,"name":"team"})");
  // The import picks the file name, so the expected path is read back from the store, which holds
  // just this one file.
  auto saved = (store() / store_names().at(0)).string();
  EXPECT_EQ(line, R"({"jsonrpc":"2.0","id":7,"result":{"success":true,"importedContexts":["a"],"activeContext":"a",)"
                  R"("savedPath":)" +
                      json_text(saved) + R"(,"totalContexts":1}})");
  EXPECT_NE(log_.text().find("Successfully imported kubeconfig, active context: a, total contexts: 1\n"),
            std::string::npos);
}

TEST_F(ClusterMethods, ImportErrors) {
  // Absent params and a value of the wrong type both stop at decoding, with -32602. Only the fixed
  // prefix is compared, as the rest is the decoder's own wording.
  EXPECT_TRUE(call("clusters.importKubeconfig")
                  .starts_with(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Invalid params: )"));
  EXPECT_TRUE(call("clusters.importKubeconfig", R"(,"params":{"rawYaml":7})")
                  .starts_with(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Invalid params: )"));
  // Params of null pass the decoder as if no member were set, so the refusal comes from the import
  // itself, with -32603.
  EXPECT_EQ(call("clusters.importKubeconfig", R"(,"params":null)"),
            error("-32603", "either rawYaml, filePath, or files array must be provided"));
  EXPECT_EQ(call("clusters.importKubeconfig", R"(,"params":{"rawYaml":"apiVersion: v1\nkind: Config\n"})"),
            error("-32603", "kubeconfig contains no valid contexts"));
  // Each item that failed is named with its reason.
  EXPECT_EQ(call("clusters.importKubeconfig", R"(,"params":{"files":[{"rawYaml":"kind: [x"}]})"),
            error("-32603",
                  "no valid kubeconfig files found among provided items: item 0: line 1, column 1: "
                  "end of sequence flow not found"));
  // The same broken text sent alone, not in a files array, gets a message of its own without an
  // item number.
  EXPECT_TRUE(call("clusters.importKubeconfig", R"(,"params":{"rawYaml":"kind: [x"})")
                  .starts_with(
                      R"({"jsonrpc":"2.0","id":7,"error":{"code":-32603,"message":"invalid kubeconfig YAML format: )"));
}

TEST_F(ClusterMethods, DetectWithNothingFoundAnswersNullLists) {
  // The method takes no params, so even a string there is no error. Lists with nothing in them go
  // out as null and not as [], which clients have to accept.
  EXPECT_EQ(call("clusters.detectSystemConfigs", R"(,"params":"ignored")"),
            R"({"jsonrpc":"2.0","id":7,"result":{"discoveredFiles":null,"contexts":null}})");
  EXPECT_NE(log_.text().find("System config detection found 0 files with 0 contexts\n"), std::string::npos);
}

TEST_F(ClusterMethods, DetectedImportFromTheHomeFolder) {
  // Port 1 of the loopback address normally has no listener, so this import does not depend on a
  // cluster being there.
  cluster::testing::write_text(home() / ".kube" / "config", kubeconfig_text({{"home", "https://127.0.0.1:1"}}));
  auto found = call("clusters.detectSystemConfigs");
  auto path = (home() / ".kube" / "config").string();
  EXPECT_EQ(found,
            R"({"jsonrpc":"2.0","id":7,"result":{"discoveredFiles":[)" + json_text(path) +
                R"(],"contexts":[{"contextName":"home","clusterName":"home-cluster","server":"https://127.0.0.1:1",)"
                R"("user":"home-user","provider":"generic","authType":"token","filePath":)" +
                json_text(path) + R"(,"fileName":"config","isImported":false}]}})");
  // An import names a context by the pair that detection reported, its name and its file path.
  auto imported = call("clusters.importDetected",
                       R"(,"params":{"contexts":[{"contextName":"home","filePath":)" + json_text(path) + "}]}");
  // The only imported context becomes the active one.
  EXPECT_NE(imported.find(R"("importedContexts":["home"],"activeContext":"home")"), std::string::npos) << imported;
  EXPECT_NE(log_.text().find("Successfully imported 1 system contexts, active context: home\n"), std::string::npos);
  // The same file is detected again, and the flag that was false above is now true because the
  // store has the context.
  EXPECT_NE(call("clusters.detectSystemConfigs").find(R"("isImported":true)"), std::string::npos);
}

TEST_F(ClusterMethods, DetectedImportErrors) {
  // An object in place of the list fails in decoding, while a missing list below decodes as an
  // empty one and is refused by the import. A file that cannot be read gives the third error,
  // since no selected context is left.
  EXPECT_TRUE(call("clusters.importDetected", R"(,"params":{"contexts":{}})")
                  .starts_with(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Invalid params: )"));
  EXPECT_EQ(call("clusters.importDetected", R"(,"params":{})"),
            error("-32603", "Failed to import detected contexts: no contexts specified for import"));
  EXPECT_EQ(call("clusters.importDetected", R"(,"params":{"contexts":[{"contextName":"x","filePath":"/nope"}]})"),
            error("-32603", "Failed to import detected contexts: failed to import any of the selected contexts"));
}

TEST_F(ClusterMethods, DeleteTakesTheNameAsSent) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"a", "https://192.0.2.1:6443"}}));
  // The file was put into the store directly, so the manager has to reload before it knows the
  // context.
  ASSERT_TRUE(manager_->ReloadConfig().ok());
  // An empty name is refused as a bad parameter, with -32602. The name " b " passes that check and
  // fails only at the look-up, whose message shows it without the blanks.
  EXPECT_EQ(call("clusters.deleteContext", R"(,"params":{"contextName":""})"),
            error("-32602", "contextName is required"));
  EXPECT_EQ(call("clusters.deleteContext", R"(,"params":{"contextName":" b "})"),
            error("-32603", "context 'b' not found"));
  EXPECT_TRUE(call("clusters.deleteContext", R"(,"params":{"contextName":1})")
                  .starts_with(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Invalid params: )"));
  EXPECT_EQ(call("clusters.deleteContext", R"(,"params":{"contextName":"a"})"),
            R"({"jsonrpc":"2.0","id":7,"result":{"success":true}})");
  EXPECT_NE(log_.text().find("Deleted context: a\n"), std::string::npos);
}

TEST_F(ClusterMethods, UpdateEndpointChecksThenRepairs) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"a", "https://192.0.2.1:6443"}}));
  ASSERT_TRUE(manager_->ReloadConfig().ok());
  // A missing newServer counts as a bad parameter. Three blanks are not empty, so they get past
  // that check and are refused in the next step with the other code, -32603.
  EXPECT_EQ(call("clusters.updateEndpoint", R"(,"params":{"contextName":"a"})"),
            error("-32602", "newServer is required"));
  EXPECT_EQ(call("clusters.updateEndpoint", R"(,"params":{"contextName":"a","newServer":"   "})"),
            error("-32603", "new server URL cannot be empty"));
  EXPECT_EQ(call("clusters.updateEndpoint", R"(,"params":{"contextName":"b","newServer":"https://x"})"),
            error("-32603", "context 'b' not found"));
  // What is no absolute http(s) URL is refused before any file is read.
  const std::string refused =
      "new server URL must be an absolute http:// or https:// URL with a host, such as "
      "https://192.0.2.7:6443";
  for (const char* bad : {R"(192.0.2.7)", R"(../../etc/passwd)", R"(https://h\u0000x)", R"(file:///etc/passwd)"}) {
    EXPECT_EQ(
        call("clusters.updateEndpoint", std::string(R"(,"params":{"contextName":"a","newServer":")") + bad + R"("})"),
        error("-32603", refused))
        << bad;
  }
  // After all the refusals the context still has its first server.
  EXPECT_EQ(manager_->ListContexts().contexts.at(0).server, "https://192.0.2.1:6443");
  // The reply and the log give the URL back as it was sent, blanks included, even though those
  // blanks do not make it invalid.
  EXPECT_EQ(
      call("clusters.updateEndpoint", R"(,"params":{"contextName":"a","newServer":" https://192.0.2.7 "})"),
      R"({"jsonrpc":"2.0","id":7,"result":{"success":true,"contextName":"a","newServer":" https://192.0.2.7 "}})");
  // An insecure member that was not sent is logged as <nil>, which keeps it apart from an explicit
  // false in the next call.
  EXPECT_NE(log_.text().find("Updated endpoint for context 'a' to ' https://192.0.2.7 ' (insecure: <nil>)\n"),
            std::string::npos);
  call("clusters.updateEndpoint",
       R"(,"params":{"contextName":"a","newServer":"http://192.0.2.8:8080/base","insecure":false})");
  EXPECT_NE(log_.text().find("(insecure: false)\n"), std::string::npos);
  // Plain http, a port and a path are all kept in the stored URL.
  EXPECT_EQ(manager_->ListContexts().contexts.at(0).server, "http://192.0.2.8:8080/base");
}

TEST_F(ClusterMethods, ClearAllEmptiesTheStore) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"a", "https://192.0.2.1:6443"}}));
  ASSERT_TRUE(manager_->ReloadConfig().ok());
  // Like detection, clearing ignores its params, here an array.
  EXPECT_EQ(call("clusters.clearAll", R"(,"params":[1])"), R"({"jsonrpc":"2.0","id":7,"result":{"success":true}})");
  // Both sides are checked with no reload in between: the files on disk and the contexts the
  // manager holds in memory.
  EXPECT_TRUE(store_names().empty());
  EXPECT_TRUE(manager_->ListContexts().contexts.empty());
  EXPECT_NE(log_.text().find("Cleared all managed clusters (clean slate)\n"), std::string::npos);
}

}  // namespace
}  // namespace lumavane::engine
