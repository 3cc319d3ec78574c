// The permissions methods on the wire, over fake ports.

#include "adapters/inbound/rpc/permissions/handlers.hpp"

#include <mutex>
#include <regex>

#include <gtest/gtest.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "adapters/inbound/rpc/permissions/wire.hpp"
#include "adapters/inbound/rpc/utc_time.hpp"
#include "calls/bounded.hpp"
#include "domain/shared/errors.hpp"
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::rpc::permissions {
namespace {

namespace asio = boost::asio;
namespace ap = application::permissions;
using namespace std::chrono_literals;
using ipc::testing::PipeServer;

// alice may list pods in team; the cluster role of "empty" has no rules.
class FakePorts : public ap::SnapshotReader, public ap::AccessReviewer, public ap::IdentityReader {
 public:
  asio::awaitable<Result<dp::Snapshot>> async_ReadSnapshot(CallContext ctx, std::string context, std::string) override {
    if (context == "broken") co_return Error("no client for context broken");
    if (context == "slow") {
      asio::steady_timer t(co_await asio::this_coro::executor, 120s);
      auto waited = co_await bounded(ctx, [&]() -> asio::awaitable<Status> {
        co_await t.async_wait(asio::use_awaitable);
        co_return Status{};
      }());
      co_return Error::wrap(waited.error(), "failed to list roles");
    }
    dp::Snapshot s;
    s.Roles.push_back({"Role", "reader", "team", {dp::Rule{{"list"}, {""}, {"pods"}, {}, {}}}});
    s.Bindings.push_back({"RoleBinding", "read", "team", "Role", "reader", {{"User", "alice", ""}}});
    s.Namespaces = {"team"};
    if (context == "unseen") s.Unread = {{"ClusterRoleBinding", "", "clusterrolebindings is forbidden"}};
    co_return s;
  }
  asio::awaitable<Result<dp::AccessReview>> async_Review(CallContext, std::string context, dp::Subject,
                                                         dp::Operation) override {
    if (context == "no-review" || context == "unseen") co_return Error("subjectaccessreviews is forbidden");
    co_return dp::AccessReview{!deny, true, deny ? "no" : "", ""};
  }
  asio::awaitable<Result<dp::AccessReview>> async_ReviewSelf(CallContext, std::string, dp::Operation) override {
    co_return dp::AccessReview{true, true, "RBAC: allowed", "", dp::review_kind::self};
  }
  asio::awaitable<Result<dp::RulesReview>> async_ReviewSelfRules(CallContext, std::string, std::string ns) override {
    co_return dp::RulesReview{
        ns, {dp::Rule{{"get"}, {""}, {"pods"}, {}, {}}, dp::Rule{{"get"}, {}, {}, {}, {"/healthz"}}}, true, ""};
  }
  asio::awaitable<Result<dp::Subject>> async_CurrentIdentity(CallContext, std::string context) override {
    {
      std::lock_guard lock(mu);
      asked.push_back(context);
    }
    if (context == "refused") co_return Error("selfsubjectreviews: connection refused");
    if (context == "blank")
      co_return shared::NewError(shared::kind::internal,
                                 "cluster returned no identity: authenticated username is empty");
    if (context == "groupless") co_return dp::Subject{"User", "token-user", "", {}};
    co_return dp::Subject{"User", "admin", "", {"system:masters", "system:authenticated"}};
  }
  std::mutex mu;
  std::vector<std::string> asked;
  bool deny = false;
};

class PermissionsMethods : public testing::Test {
 protected:
  void SetUp() override {
    ports_ = std::make_shared<FakePorts>();
    RegisterHandlers(ps_.server(), ap::New(ports_, ports_, ports_));
    ps_.start();
  }
  void TearDown() override {
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
  }
  std::string call(const std::string& method, const std::string& params_member, std::chrono::milliseconds limit = 10s) {
    ps_.send(R"({"jsonrpc":"2.0","id":1,"method":")" + method + "\"" + params_member + "}\n");
    return ps_.next_line(limit).value_or("no reply");
  }

  PipeServer ps_;
  std::shared_ptr<FakePorts> ports_;
};

constexpr const char* reply = R"({"jsonrpc":"2.0","id":1,)";

TEST_F(PermissionsMethods, EffectiveWritesEveryMemberInWireOrder) {
  auto line = call("access.effective", R"(,"params":{"subject":{"kind":"User","name":"alice"}})");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(line, m, std::regex(R"("generatedAt":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\")"))) << line;
  EXPECT_EQ(line, std::string(reply) +
                      R"("result":{"subject":{"kind":"User","name":"alice","groups":["system:authenticated"]},)"
                      R"("clusterRules":[],"namespaceRules":[{"verbs":["list"],"apiGroups":[""],"resources":["pods"],)"
                      R"("resourceNames":[],"nonResourceURLs":[],"scope":"namespace","namespace":"team",)"
                      R"("bindingKind":"RoleBinding","bindingName":"read","roleKind":"Role","roleName":"reader",)"
                      R"("ruleIndex":0}],"namespaces":[{"namespace":"team","clusterWide":false,"ruleCount":1,)"
                      R"("verbs":["list"]}],"bindings":[{"kind":"RoleBinding","name":"read","namespace":"team",)"
                      R"("roleKind":"Role","roleName":"reader","subjects":[{"kind":"User","name":"alice"}]}],)"
                      R"("warnings":[],"generatedAt":")" +
                      m[1].str() + R"("}})");
}

TEST_F(PermissionsMethods, ExplainWritesTheReviewOnlyWhenItCompleted) {
  const std::string params = R"(,"params":{"contextName":"%s","subject":{"kind":"User","name":"alice"},)"
                             R"("operation":{"namespace":"team","verb":"list","resource":"pods"}})";
  auto with = [&](const std::string& context) { return std::regex_replace(params, std::regex("%s"), context); };
  EXPECT_EQ(call("access.explain", with("")),
            std::string(reply) +
                R"("result":{"allowed":true,"reason":"allowed","summary":"User alice can list pods via RoleBinding )"
                R"(read in namespace team.","matchedRules":[{"verbs":["list"],"apiGroups":[""],"resources":["pods"],)"
                R"("resourceNames":[],"nonResourceURLs":[],"scope":"namespace","namespace":"team",)"
                R"("bindingKind":"RoleBinding","bindingName":"read","roleKind":"Role","roleName":"reader",)"
                R"("ruleIndex":0}],"matchedBindings":[{"kind":"RoleBinding","name":"read","namespace":"team",)"
                R"("roleKind":"Role","roleName":"reader","subjects":[{"kind":"User","name":"alice"}]}],)"
                R"("sar":{"allowed":true,"authoritative":true,"kind":"SubjectAccessReview"},"warnings":[]}})");
  ports_->deny = true;
  auto denied = call("access.explain", with(""));
  EXPECT_NE(denied.find(R"("allowed":false,"reason":"sar_denied")"), std::string::npos) << denied;
  EXPECT_NE(denied.find(R"("sar":{"allowed":false,"authoritative":true,"reason":"no","kind":"SubjectAccessReview"})"),
            std::string::npos)
      << denied;
  auto local = call("access.explain", with("no-review"));
  EXPECT_EQ(local.find(R"("sar")"), std::string::npos) << local;
  EXPECT_NE(local.find(R"("warnings":["SubjectAccessReview could not be completed: subjectaccessreviews is )"
                       R"(forbidden"])"),
            std::string::npos)
      << local;
}

TEST_F(PermissionsMethods, WhatCannotBeToldHasNoAllowedMemberAndNamesTheRefusals) {
  const std::string params = R"(,"params":{"contextName":"unseen","subject":{"kind":"User","name":"bob"},)"
                             R"("operation":{"namespace":"team","verb":"get","resource":"pods"}})";
  EXPECT_EQ(call("access.explain", params),
            std::string(reply) +
                R"("result":{"reason":"cannot_read_rbac","summary":"Cannot tell whether User bob can get pods in )"
                R"(namespace \"team\": the RBAC objects that could grant it cannot be read, and the )"
                R"(SubjectAccessReview could not be completed.","matchedRules":[],"matchedBindings":[],)"
                R"("warnings":["SubjectAccessReview could not be completed: subjectaccessreviews is forbidden"],)"
                R"("refused":["ClusterRoleBindings: clusterrolebindings is forbidden",)"
                R"("SubjectAccessReview: subjectaccessreviews is forbidden"]}})");
  // A denial that can be told names the rule it lacks.
  auto denied = call("access.explain", std::regex_replace(params, std::regex("unseen"), "no-review"));
  EXPECT_NE(denied.find(R"("allowed":false,"reason":"no_subject_binding")"), std::string::npos) << denied;
  EXPECT_NE(denied.find(R"("missingRule":{"verbs":["get"],"apiGroups":[""],"resources":["pods"],)"
                        R"("resourceNames":[],"nonResourceURLs":[]}}})"),
            std::string::npos)
      << denied;
}

// The fake identity is admin; the server's own answers about it come along.
TEST_F(PermissionsMethods, TheCurrentIdentityGetsTheServersOwnRulesAndReview) {
  const std::string admin = R"("subject":{"kind":"User","name":"admin","groups":["system:masters"]})";
  auto effective = call("access.effective", R"(,"params":{"namespace":"team",)" + admin + "}");
  EXPECT_NE(effective.find(R"(Z","serverRules":{"namespace":"team","rules":[{"verbs":["get"],"apiGroups":[""],)"
                           R"("resources":["pods"],"resourceNames":[],"nonResourceURLs":[]},{"verbs":["get"],)"
                           R"("apiGroups":[],"resources":[],"resourceNames":[],"nonResourceURLs":["/healthz"]}],)"
                           R"("incomplete":true}}})"),
            std::string::npos)
      << effective;
  auto explained =
      call("access.explain", R"(,"params":{)" + admin + R"(,"operation":{"verb":"get","resource":"nodes"}})");
  EXPECT_NE(explained.find(R"("sar":{"allowed":true,"authoritative":true,"reason":"RBAC: allowed",)"
                           R"("kind":"SelfSubjectAccessReview"})"),
            std::string::npos)
      << explained;
  // Anyone else: no rules of the server's, and the review of others.
  auto alice = call("access.effective", R"(,"params":{"namespace":"team","subject":{"kind":"User","name":"alice"}})");
  EXPECT_EQ(alice.find("serverRules"), std::string::npos) << alice;
}

TEST_F(PermissionsMethods, Errors) {
  const std::string alice = R"("subject":{"kind":"User","name":"alice"})";
  struct Case {
    std::string method, params, error;
  } cases[] = {
      {"access.effective", "", R"({"code":-32602,"message":"Invalid params: )"},
      {"access.effective", R"(,"params":[])", R"({"code":-32602,"message":"Invalid params: )"},
      {"access.effective", R"(,"params":null)", R"({"code":-32602,"message":"unsupported subject kind \"\""}})"},
      {"access.effective", R"(,"params":{"subject":{"kind":"user","name":"alice"}})",
       R"({"code":-32602,"message":"unsupported subject kind \"user\""}})"},
      {"access.effective", R"(,"params":{"subject":{"kind":"ServiceAccount","name":"sa","namespace":" "}})",
       R"({"code":-32602,"message":"service account namespace is required"}})"},
      {"access.effective", R"(,"params":{"subject":{"kind":"Group","name":""}})",
       R"({"code":-32602,"message":"subject name is required"}})"},
      {"access.effective", R"(,"params":{"contextName":"broken",)" + alice + "}",
       R"({"code":"K8S_CONNECTION_FAILED","message":"Failed to evaluate permissions: no client for context broken"}})"},
      {"access.explain", "", R"({"code":-32602,"message":"Invalid params: )"},
      {"access.explain", R"(,"params":null)", R"({"code":-32602,"message":"unsupported subject kind \"\""}})"},
      {"access.explain", R"(,"params":{)" + alice + R"(,"operation":{"verb":"get"}})",
       R"({"code":-32602,"message":"operation resource or nonResourceURL is required"}})"},
      {"access.explain", R"(,"params":{)" + alice + R"(,"operation":{"verb":" ","resource":"pods"}})",
       R"({"code":-32602,"message":"operation verb is required"}})"},
      {"access.explain", R"(,"params":{)" + alice + R"(,"operation":{"verb":"get","clusterScoped":"yes"}})",
       R"({"code":-32602,"message":"Invalid params: )"},
      {"access.explain",
       R"(,"params":{"contextName":"broken",)" + alice + R"(,"operation":{"verb":"get","resource":"pods"}})",
       R"({"code":"K8S_CONNECTION_FAILED","message":"Failed to explain permission: no client for context broken"}})"},
      {"access.currentIdentity", R"(,"params":[])", R"({"code":-32602,"message":"Invalid params: )"},
      {"access.currentIdentity", R"(,"params":{"contextName":"refused"})",
       R"({"code":"K8S_CONNECTION_FAILED","message":"Failed to determine current identity: selfsubjectreviews: )"
       R"(connection refused"}})"},
      {"access.currentIdentity", R"(,"params":{"contextName":"blank"})",
       R"({"code":-32603,"message":"cluster returned no identity: authenticated username is empty"}})"},
  };
  for (const auto& c : cases) {
    auto line = call(c.method, c.params);
    EXPECT_TRUE(line.starts_with(std::string(reply) + R"("error":)" + c.error))
        << c.method << c.params << " -> " << line;
  }
}

// The list would take two minutes: its deadline error is the method's 20 s
// ending it, and the answer comes before the list would have ended.
TEST_F(PermissionsMethods, AnEvaluationPastItsDeadlineAnswersTimeout) {
  auto line =
      call("access.effective", R"(,"params":{"contextName":"slow","subject":{"kind":"User","name":"alice"}})", 90s);
  EXPECT_EQ(line, std::string(reply) + R"("error":{"code":"TIMEOUT","message":"Failed to evaluate permissions: )"
                                       R"(failed to list roles: context deadline exceeded"}})");
}

TEST_F(PermissionsMethods, CurrentIdentityParamsMayBeAbsentAndGroupsAreAsReported) {
  EXPECT_EQ(call("access.currentIdentity", ""),
            std::string(reply) + R"("result":{"kind":"User","name":"admin","groups":["system:masters",)"
                                 R"("system:authenticated"]}})");
  EXPECT_EQ(call("access.currentIdentity", R"(,"params":{"contextName":"groupless"})"),
            std::string(reply) + R"("result":{"kind":"User","name":"token-user"}})");
  EXPECT_EQ(call("access.currentIdentity", R"(,"params":null)"),
            std::string(reply) + R"("result":{"kind":"User","name":"admin","groups":["system:masters",)"
                                 R"("system:authenticated"]}})");
  std::lock_guard lock(ports_->mu);
  EXPECT_EQ(ports_->asked, (std::vector<std::string>{"", "groupless", ""}));
}

TEST(PermissionsWire, FormatUTC) {
  using namespace std::chrono;
  EXPECT_EQ(utc_rfc3339(system_clock::time_point(seconds(0))), "1970-01-01T00:00:00Z");
  EXPECT_EQ(utc_rfc3339(system_clock::time_point(seconds(1709298309) + milliseconds(999))), "2024-03-01T13:05:09Z");
}

}  // namespace
}  // namespace lumavane::rpc::permissions
