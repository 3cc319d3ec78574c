// The contexts module as the start-up wires it: its three methods on the
// line server, and the switch observer moving the resource watcher.

#include "bootstrap/contexts_module.hpp"

#include <mutex>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::bootstrap {
namespace {

using cluster::testing::kubeconfig_text;

// Notes the context names it is told to follow. The mutex is there because SwitchContext is called
// from the server's request handling while the test body reads through seen().
class RecordingWatcher : public cluster::ContextFollower {
 public:
  void SwitchContext(const CallContext&, const std::string& name) override {
    std::lock_guard lock(mu);
    names.push_back(name);
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mu);
    return names;
  }
  std::mutex mu;
  std::vector<std::string> names;
};

class ContextsModuleTest : public cluster::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // Two contexts with dev as the current one, so switching to prod is a real change.
    put_store_file("a.kubeconfig",
                   kubeconfig_text({{"dev", "https://127.0.0.1:1"}, {"prod", "https://127.0.0.1:1"}}, "dev"));
    auto m = cluster::NewManager("", ps_.executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }
  void TearDown() override {
    // The server is finished and waited for before the base class tears down the home that the
    // manager was loaded from.
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
    TempHome::TearDown();
  }
  // One line out, one line back. A missing reply turns into "no reply", which makes the comparison
  // fail with readable text.
  std::string call(const std::string& line) {
    ps_.send(line + "\n");
    return ps_.next_line().value_or("no reply");
  }

  // Declared before manager_, so it is destroyed after it; the manager was built on this server's
  // executor.
  ipc::testing::PipeServer ps_;
  std::unique_ptr<cluster::Manager> manager_;
};

TEST_F(ContextsModuleTest, ASuccessfulSwitchMovesTheWatcherAndAFailedOneDoesNot) {
  cluster::ResourceWatcherSlot slot;
  // The getter asks the slot on each switch, so a watcher put there after registration is still
  // found.
  ASSERT_TRUE(RegisterContextsModule(ps_.server(), manager_.get(), [&slot] { return slot.get(); }).ok());
  ps_.start();
  // Before the watcher exists the observer does nothing.
  EXPECT_NE(call(R"({"jsonrpc":"2.0","id":1,"method":"clusters.switchContext","params":{"contextName":"prod"}})")
                .find(R"("activeContext":"prod")"),
            std::string::npos);
  auto watcher = std::make_shared<RecordingWatcher>();
  slot.put(watcher);
  // Uses the "context" key and a padded name, where the first request used "contextName". Both the
  // reply and the name the watcher sees are the trimmed "dev".
  EXPECT_NE(call(R"({"jsonrpc":"2.0","id":2,"method":"clusters.switchContext","params":{"context":" dev "}})")
                .find(R"("activeContext":"dev")"),
            std::string::npos);
  EXPECT_EQ(
      call(R"({"jsonrpc":"2.0","id":3,"method":"clusters.switchContext","params":{"contextName":"nope"}})"),
      R"({"jsonrpc":"2.0","id":3,"error":{"code":"K8S_NOT_FOUND","message":"context 'nope' does not exist in kubeconfig"}})");
  // Switching to the current context again restarts the watches.
  call(R"({"jsonrpc":"2.0","id":4,"method":"clusters.switchContext","params":{"contextName":"dev"}})");
  // Four switches but two entries: request 1 came before the watcher was in the slot, request 3
  // failed, and 2 and 4 each gave "dev". Reading right after the reply is enough, because the
  // observer runs before the reply is written.
  EXPECT_EQ(watcher->seen(), (std::vector<std::string>{"dev", "dev"}));
  EXPECT_EQ(manager_->GetCurrentContext(), "dev");

  auto listed = call(R"({"jsonrpc":"2.0","id":5,"method":"clusters.listContexts"})");
  EXPECT_NE(listed.find(R"("currentContext":"dev")"), std::string::npos) << listed;
  // The check below uses rfind from position 0, which can match only at the start, so it compares
  // a prefix and leaves the cause of the failure open.
  auto namespaces = call(R"({"jsonrpc":"2.0","id":6,"method":"clusters.listNamespaces"})");
  // The server cannot be reached: the fallback says so.
  EXPECT_EQ(namespaces.rfind(R"({"jsonrpc":"2.0","id":6,"result":{"namespaces":["default"],)"
                             R"("fallbackReason":"failed to list namespaces: )",
                             0),
            0u)
      << namespaces;
}

TEST_F(ContextsModuleTest, WithoutAManagerNothingIsRegistered) {
  // The empty getter is never reached, as registration returns at the null manager.
  ASSERT_TRUE(RegisterContextsModule(ps_.server(), nullptr, {}).ok());
  ps_.start();
  // -32601 is JSON-RPC's code for an unknown method.
  EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"clusters.listContexts"})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method 'clusters.listContexts' not found"}})");
}

}  // namespace
}  // namespace lumavane::bootstrap
