#pragma once
// A line server on pipes with an empty cluster store, for the methods' own
// rules: which params fail before any cluster call, and how a context
// without a client is answered.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::engine::testing {

// `s` as a JSON string literal (quotes and backslashes escaped), as replies write it.
inline std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class MethodsWithoutCluster : public cluster::testing::TempHome {
 protected:
  // Registers the methods under test.
  virtual void register_methods(ipc::Server& server, cluster::Manager& manager) = 0;

  // The kubeconfig file the engine works on; "" for its empty store.
  virtual std::string kubeconfig() { return ""; }
  // A file of one context, "ctx", the current one, whose server refuses
  // connections: what a method takes answers a cluster failure there.
  std::string refusing_kubeconfig() const {
    const auto path = home() / "kubeconfig";
    cluster::testing::write_text(path, cluster::testing::kubeconfig_text({{"ctx", "https://127.0.0.1:1"}}, "ctx"));
    return path.string();
  }

  void SetUp() override {
    TempHome::SetUp();
    auto m = cluster::NewManager(kubeconfig(), ps_.executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
    register_methods(ps_.server(), *manager_);
    ps_.start();
    // With the empty store no context has a client.
    if (auto client = manager_->GetClientForContext(""); !client) no_client_ = client.error().text();
  }
  void TearDown() override {
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
    TempHome::TearDown();
  }
  // The reply's error object for `params` ("" sends none).
  std::string call(const std::string& method, const std::string& params) {
    ps_.send(R"({"jsonrpc":"2.0","id":7,"method":")" + method + "\"" + (params.empty() ? "" : ",\"params\":" + params) +
             "}\n");
    auto line = ps_.next_line().value_or("no reply");
    const std::string head = R"({"jsonrpc":"2.0","id":7,"error":)";
    return line.rfind(head, 0) == 0 ? line.substr(head.size(), line.size() - head.size() - 1) : line;
  }

  ipc::testing::PipeServer ps_;
  std::unique_ptr<cluster::Manager> manager_;
  std::string no_client_;
};

}  // namespace lumavane::engine::testing
