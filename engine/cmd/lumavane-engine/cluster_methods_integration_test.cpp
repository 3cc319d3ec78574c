// The engine binary against the local test cluster: the cluster and contexts
// methods end to end, with the data directory in a temporary HOME.

#include <sys/wait.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "cluster/testing/store_fixture.hpp"
#include "kube/kubeconfig/read.hpp"
#include "kube/kubeconfig/write.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"

namespace lumavane::engine {
namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_cluster::ClusterEnv;

std::string text_of(const fs::path& p) { return cluster::testing::read_text(p); }

// The text of `path` with its one context renamed to `name`.
std::string renamed_context(const std::string& path, const std::string& name) {
  // Only the map key changes: the node is taken out, renamed and put back, so the context still
  // points at the same cluster and user. The file must hold at least one context, since begin() of
  // an empty map cannot be extracted. The current context has to follow the new name, or it would
  // point at an entry that is gone.
  auto config = kube::kubeconfig::load_file(path);
  EXPECT_TRUE(config.ok());
  auto node = config->contexts.extract(config->contexts.begin());
  node.key() = name;
  config->contexts.insert(std::move(node));
  config->current_context = name;
  return kube::kubeconfig::to_yaml(*config);
}

// kubectl's combined output for `args` against `kubeconfig`, and whether it failed.
std::pair<std::string, bool> kubectl(const std::string& kubeconfig, const std::string& args) {
  // The command goes through a shell, so args may hold several words, but the path must not
  // contain a single quote. Refusals are printed on stderr, and 2>&1 brings them into the returned
  // text.
  auto r = test_cluster::patiently("kubectl --kubeconfig '" + kubeconfig + "' " + args + " 2>&1");
  return {r.out, r.status != 0};
}

// The server's message in kubectl's "Error from server (Reason): message".
std::string server_message(const std::string& kubectl_out) {
  // From "Error from server (Forbidden): namespaces is forbidden" the search finds "): " and the
  // result starts three characters later, at "namespaces". Without that mark the text is kept from
  // its start. In both cases it ends at the first newline.
  auto at = kubectl_out.find("): ");
  auto message = at == std::string::npos ? kubectl_out : kubectl_out.substr(at + 3);
  return message.substr(0, message.find('\n'));
}

// Null, or anything else that is not an array, gives an empty list, so a comparison fails in the
// test without an exception. An element that is not a string does throw.
std::vector<std::string> strings(const bj::value& v) {
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const auto& s : v.as_array()) out.emplace_back(s.as_string());
  }
  return out;
}

// Starts the engine as a child process for each test and exchanges one JSON object per line with
// it. Requests may overlap, so replies are matched by id and not by their order.
class EngineOnCluster : public cluster::testing::TempHome {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    TempHome::SetUp();
    // This has to come before the engine starts, as a process takes its environment at launch.
    // Otherwise detection could find kubeconfigs outside the temporary home.
    for (const char* v : {"KUBECONFIG", "USERPROFILE", "ALLUSERSPROFILE", "PROGRAMDATA"}) unsetenv(v);
    engine_.emplace(testing::EngineProcess::Options{LUMAVANE_ENGINE_BINARY, {}});
  }
  void TearDown() override {
    // There is no engine if SetUp stopped before starting one.
    if (engine_) {
      // The end of its input is what tells the engine to stop, so stdin is closed before the wait.
      // It must then exit by itself with status 0, so a crash during shutdown fails the test as
      // well. The home is removed only after that.
      engine_->close_stdin();
      auto status = engine_->wait();
      EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << engine_->log();
      engine_.reset();
    }
    TempHome::TearDown();
  }
  const ClusterEnv& env() const { return ClusterEnv::get(); }

  // The newline ends the request. A failed ASSERT leaves only this function, so the caller still
  // goes on to wait for a reply.
  void send(std::int64_t id, const std::string& method, const bj::value& params) {
    bj::object request{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    ASSERT_TRUE(engine_->send(bj::serialize(request) + "\n"));
  }
  // The reply to request `id`. Replies come as requests finish: those to
  // other requests are kept for later, notifications are skipped.
  bj::object reply(std::int64_t id) {
    // The reply may have been read already, while an earlier call was waiting for another id. It
    // is taken out of the map, so each reply is handed out once.
    if (auto early = replies_.find(id); early != replies_.end()) {
      auto v = std::move(early->second);
      replies_.erase(early);
      return v;
    }
    // The 30 seconds apply to each line and not to the whole wait, so other replies and
    // notifications extend it.
    while (auto line = engine_->read_line(30s)) {
      auto v = bj::parse(*line).as_object();
      const auto* got = v.if_contains("id");
      // Notifications carry no id and are dropped here.
      if (!got || !got->is_int64()) continue;
      if (got->as_int64() == id) return v;
      replies_[got->as_int64()] = std::move(v);
    }
    // The failure is recorded and an empty object returned, so a caller that reads a member with
    // at() throws.
    ADD_FAILURE() << "no reply to " << id << "; log:\n" << engine_->log();
    return {};
  }
  // The result, failing the test on an error reply.
  bj::value call(const std::string& method, const bj::value& params = bj::object{}) {
    // The id is taken before sending and then used to pick the reply. On an error reply the test
    // is marked as failed and a null value comes back, and reading a member of that with at()
    // throws.
    auto id = next_id_++;
    send(id, method, params);
    auto r = reply(id);
    EXPECT_FALSE(r.contains("error")) << method << ": " << bj::serialize(r);
    return r.contains("result") ? r.at("result") : bj::value();
  }
  // The counterpart of call: here a result is the failure, and the error object is returned for
  // its code and message.
  bj::value error_of(const std::string& method, const bj::value& params) {
    auto id = next_id_++;
    send(id, method, params);
    auto r = reply(id);
    EXPECT_TRUE(r.contains("error")) << method << ": " << bj::serialize(r);
    return r.contains("error") ? r.at("error") : bj::value();
  }
  // The names keep the order of the reply, so comparing them with a list checks the engine's order
  // too.
  std::vector<std::string> context_names() {
    std::vector<std::string> names;
    auto listed = call("clusters.listContexts");
    for (const auto& c : listed.at("contexts").as_array()) names.emplace_back(c.at("name").as_string());
    return names;
  }
  // An empty context name asks for the current context.
  std::vector<std::string> namespaces(const std::string& context = "") {
    return strings(call("clusters.listNamespaces", {{"contextName", context}}).at("namespaces"));
  }

  // Optional, so that a test can replace the engine with one started on other arguments.
  std::optional<testing::EngineProcess> engine_;
  // Replies read while waiting for another id, kept until theirs is asked for.
  std::map<std::int64_t, bj::object> replies_;
  // Counts up from 1 for call and error_of. A test that picks its own ids must stay clear of this
  // range, as the concurrent one does by starting at 100.
  std::int64_t next_id_ = 1;
};

TEST_F(EngineOnCluster, ImportSwitchListDeleteAndClear) {
  auto admin = call("clusters.importKubeconfig", {{"rawYaml", text_of(env().kubeconfig_admin())}, {"name", "admin"}});
  EXPECT_EQ(admin.at("activeContext"), "lumavane-admin");
  auto restricted = call("clusters.importKubeconfig", {{"filePath", env().kubeconfig_restricted()}});
  EXPECT_EQ(restricted.at("activeContext"), "lumavane-restricted");
  // The total counts the whole store and not just this import: one admin context and one
  // restricted make 2. The later import has also become the active one.
  EXPECT_EQ(restricted.at("totalContexts"), 2);
  EXPECT_EQ(context_names(), (std::vector<std::string>{"lumavane-admin", "lumavane-restricted"}));

  // The restricted user may not list namespaces: its own is the answer, and
  // the reason the server gave (kubectl's own refusal) goes with it.
  auto fallback = call("clusters.listNamespaces", bj::object{});
  EXPECT_EQ(strings(fallback.at("namespaces")), std::vector<std::string>{env().restricted_namespace()});
  auto [refused, failed] = kubectl(env().kubeconfig_restricted(), "get namespaces");
  EXPECT_TRUE(failed) << refused;
  ASSERT_TRUE(fallback.as_object().contains("fallbackReason")) << fallback;
  // The reason may have more text around the server's message, so it is searched for and not
  // compared as a whole.
  EXPECT_NE(std::string(fallback.at("fallbackReason").as_string()).find(server_message(refused)), std::string::npos)
      << fallback << " | kubectl: " << refused;

  // Blanks around the name are ignored, and the reply gives the name without them.
  auto switched = call("clusters.switchContext", {{"contextName", " lumavane-admin "}});
  EXPECT_EQ(switched.at("activeContext"), "lumavane-admin");
  EXPECT_EQ(switched.at("context").at("authType"), "cert");
  EXPECT_EQ(switched.at("context").at("server"), bj::value(env().server()));
  auto all = namespaces();
  // The binary searches below rely on this order.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  for (const auto& ns : {"default", "kube-system", "lumavane-restricted"}) {
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), ns)) << ns;
  }
  // The current context is the admin one here, so a single namespace shows that the named context
  // was used.
  EXPECT_EQ(namespaces("lumavane-restricted"), std::vector<std::string>{env().restricted_namespace()});

  // Names are matched by case, so the same name in capitals is a different context.
  auto unknown = error_of("clusters.switchContext", {{"contextName", "LUMAVANE-ADMIN"}});
  EXPECT_EQ(unknown.at("code"), "K8S_NOT_FOUND");
  EXPECT_EQ(unknown.at("message"), "context 'LUMAVANE-ADMIN' does not exist in kubeconfig");
  // A context that does not exist has no namespaces, for kubectl too.
  auto no_namespaces = error_of("clusters.listNamespaces", {{"contextName", "LUMAVANE-ADMIN"}});
  EXPECT_EQ(no_namespaces.at("code"), "K8S_NOT_FOUND");
  EXPECT_EQ(no_namespaces.at("message"), "context 'LUMAVANE-ADMIN' does not exist in kubeconfig");
  auto [no_context, kubectl_failed] = kubectl(env().kubeconfig_admin(), "--context LUMAVANE-ADMIN get namespaces");
  EXPECT_TRUE(kubectl_failed) << no_context;
  EXPECT_NE(no_context.find("context was not found"), std::string::npos) << no_context;
  // The reason appears only along with a fallback, so a list the server did give has no such
  // member at all.
  EXPECT_FALSE(
      call("clusters.listNamespaces", {{"contextName", "lumavane-admin"}}).as_object().contains("fallbackReason"));

  EXPECT_EQ(call("clusters.deleteContext", {{"contextName", "lumavane-restricted"}}), (bj::object{{"success", true}}));
  EXPECT_EQ(context_names(), std::vector<std::string>{"lumavane-admin"});
  // Null params are accepted, as the method needs none.
  EXPECT_EQ(call("clusters.clearAll", nullptr), (bj::object{{"success", true}}));
  auto cleared = call("clusters.listContexts");
  // With no context left the fields are still there, as empty strings and an empty array.
  EXPECT_EQ(cleared, (bj::object{{"currentContext", ""}, {"contexts", bj::array{}}, {"configPath", ""}}));
  EXPECT_TRUE(store_names().empty());
  // No context left: nothing to list namespaces of.
  EXPECT_EQ(error_of("clusters.listNamespaces", bj::object{}).at("code"), "K8S_NOT_FOUND");
}

// An engine on one kubeconfig file never reads the store, so an import
// there is refused and writes nothing, rather than answering a context that
// no call could then use.
TEST_F(EngineOnCluster, ImportIsRefusedWhileTheEngineRunsOnOneFile) {
  engine_.reset();
  // Takes the place of the engine from SetUp, since the kubeconfig file is chosen by an argument
  // at launch.
  engine_.emplace(testing::EngineProcess::Options{LUMAVANE_ENGINE_BINARY, {"--kubeconfig", env().kubeconfig_admin()}});
  // Kept to show at the end that neither refused import changed the list.
  const auto before = call("clusters.listContexts");
  const std::string refusal = "the engine runs on the one kubeconfig file '" + env().kubeconfig_admin() +
                              "' (--kubeconfig): an imported context could not be used; nothing was imported";
  auto imported = error_of("clusters.importKubeconfig", {{"filePath", env().kubeconfig_restricted()}});
  EXPECT_EQ(imported.at("message"), bj::value(refusal));
  auto detected = error_of(
      "clusters.importDetected",
      {{"contexts", bj::array{{{"contextName", "lumavane-restricted"}, {"filePath", env().kubeconfig_restricted()}}}}});
  // Both methods give the same refusal, but this one puts its own prefix before it.
  EXPECT_EQ(detected.at("message"), bj::value("Failed to import detected contexts: " + refusal));
  EXPECT_TRUE(store_names().empty());
  EXPECT_EQ(call("clusters.listContexts"), before);
}

TEST_F(EngineOnCluster, FolderAndBatchImports) {
  auto folder = home() / "configs";
  fs::create_directories(folder);
  fs::copy_file(env().kubeconfig_token(), folder / "token.yaml");
  fs::copy_file(env().kubeconfig_exec(), folder / "exec.yaml");
  // A file in the folder that is no kubeconfig must not make the import fail.
  cluster::testing::write_text(folder / "README.md", "# not a kubeconfig\n");
  auto from_folder = call("clusters.importKubeconfig", {{"filePath", folder.string()}});
  // The exec context comes first although token.yaml was copied first, and the first of the list
  // becomes active.
  EXPECT_EQ(strings(from_folder.at("importedContexts")), (std::vector<std::string>{"lumavane-exec", "lumavane-token"}));
  EXPECT_EQ(from_folder.at("activeContext"), "lumavane-exec");

  // The second item names a file that does not exist. It is passed over and the other two are
  // imported, unlike a batch in which every item fails. The first one imported, admin, becomes
  // active.
  auto batch =
      call("clusters.importKubeconfig", {{"files",
                                          {{{"rawYaml", text_of(env().kubeconfig_admin())}, {"name", "admin"}},
                                           {{"filePath", (home() / "missing.yaml").string()}},
                                           {{"filePath", env().kubeconfig_restricted()}, {"name", "restricted"}}}}});
  EXPECT_EQ(batch.at("activeContext"), "lumavane-admin");
  // Two contexts from the folder and two from the batch make 4.
  EXPECT_EQ(batch.at("totalContexts"), 4);
  auto names = store_names();
  ASSERT_EQ(names.size(), 4u);
  // Four contexts lie in four files, and exactly one name has the _2 suffix, so no import wrote
  // over the file of another.
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const auto& n) { return n.ends_with("_2.kubeconfig"); }), 1);

  // The exec plugin runs for the exec context's client.
  auto before = env().exec_plugin_runs();
  auto listed = namespaces("lumavane-exec");
  EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), "kube-system"));
  EXPECT_GT(env().exec_plugin_runs(), before);
}

TEST_F(EngineOnCluster, ABrokenEndpointIsRepairedThroughTheMethod) {
  call("clusters.importKubeconfig", {{"rawYaml", text_of(env().kubeconfig_admin())}});
  // More than one name proves that the cluster answered, because the fallback list has a single
  // entry.
  ASSERT_GT(namespaces().size(), 1u);
  auto broken =
      call("clusters.updateEndpoint", {{"contextName", "lumavane-admin"}, {"newServer", "https://127.0.0.1:1"}});
  EXPECT_EQ(broken,
            (bj::object{{"success", true}, {"contextName", "lumavane-admin"}, {"newServer", "https://127.0.0.1:1"}}));
  // With nothing to reach at the new address, the answer is the one name "default" and not an
  // error.
  EXPECT_EQ(namespaces(), std::vector<std::string>{"default"});
  // The old address is put back in the same engine, and the full list must return without a
  // restart, so no client for the broken address may stay in use.
  call("clusters.updateEndpoint",
       {{"contextName", "lumavane-admin"}, {"newServer", env().server()}, {"insecure", false}});
  EXPECT_GT(namespaces().size(), 1u);
  EXPECT_NE(
      engine_->log().find("Updated endpoint for context 'lumavane-admin' to 'https://127.0.0.1:1' (insecure: <nil>)"),
      std::string::npos);
}

TEST_F(EngineOnCluster, DetectedContextsImportAndAReachableOneBecomesCurrent) {
  fs::create_directories(home() / ".kube");
  fs::copy_file(env().kubeconfig_all(), home() / ".kube" / "config");
  // Makes another context current first, so that the change made by the detected import can be
  // seen.
  call("clusters.importKubeconfig", {{"rawYaml", text_of(env().kubeconfig_token())}});
  ASSERT_EQ(call("clusters.listContexts").at("currentContext"), "lumavane-token");

  auto found = call("clusters.detectSystemConfigs");
  EXPECT_EQ(strings(found.at("discoveredFiles")), std::vector<std::string>{(home() / ".kube" / "config").string()});
  auto contexts = found.at("contexts").as_array();
  ASSERT_EQ(contexts.size(), 4u);
  // All four count as imported although only the token context was. The flag therefore does not
  // mean that the store has a context of that name, and the import below still adds two of them.
  for (const auto& c : contexts) EXPECT_EQ(c.at("isImported"), true) << bj::serialize(c);

  auto path = (home() / ".kube" / "config").string();
  auto imported = call("clusters.importDetected", {{"contexts",
                                                    {{{"contextName", "lumavane-admin"}, {"filePath", path}},
                                                     {{"contextName", "lumavane-restricted"}, {"filePath", path}}}}});
  EXPECT_EQ(strings(imported.at("importedContexts")),
            (std::vector<std::string>{"lumavane-admin", "lumavane-restricted"}));
  // The first of the two takes over from the token context as the current one.
  EXPECT_EQ(imported.at("activeContext"), "lumavane-admin");
  EXPECT_EQ(call("clusters.listContexts").at("currentContext"), "lumavane-admin");
  // The token context stays, and the exec context is missing because it was not among those
  // selected.
  EXPECT_EQ(context_names(), (std::vector<std::string>{"lumavane-admin", "lumavane-restricted", "lumavane-token"}));
  EXPECT_GT(namespaces().size(), 1u);
}

TEST_F(EngineOnCluster, ConcurrentImportsLoseNothing) {
  constexpr int n = 12;
  // All twelve requests are sent before any reply is read, so the imports can overlap. They share
  // the name "same" and so compete for a file name, while their contexts, copy-0 to copy-11, stay
  // distinct.
  for (int i = 0; i < n; ++i) {
    send(100 + i, "clusters.importKubeconfig",
         {{"rawYaml", renamed_context(env().kubeconfig_admin(), "copy-" + std::to_string(i))}, {"name", "same"}});
  }
  for (int i = 0; i < n; ++i) {
    // Replies are asked for in the order of sending but may arrive in another, and reply keeps the
    // early ones.
    auto r = reply(100 + i);
    EXPECT_EQ(r.at("result").at("success"), true) << bj::serialize(r);
  }
  // One file and one context for each request: fewer would mean that an import had overwritten
  // another's file or lost its change to the list.
  EXPECT_EQ(store_names().size(), static_cast<std::size_t>(n));
  EXPECT_EQ(context_names().size(), static_cast<std::size_t>(n));
  // One copy from the middle is used against the cluster, which shows that its entry is complete
  // and not just listed.
  EXPECT_GT(namespaces("copy-7").size(), 1u);
}

}  // namespace
}  // namespace lumavane::engine
