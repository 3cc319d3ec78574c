// "secrets.list"'s two paths through the Manager against an in-process API
// server: the Table form without values, and the full list when the server
// refuses that form or answers it badly.

#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "cluster/config/secrets.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "json/write.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"
#include "kube/util/base64.hpp"

namespace lumavane::cluster::config {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;

TestResponse answer(unsigned status, std::string body) {
  TestResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

const std::string kTable =
    R"({"kind":"Table","apiVersion":"meta.k8s.io/v1","columnDefinitions":[{"name":"Name"},{"name":"Type"},)"
    R"({"name":"Data"},{"name":"Age"}],"rows":[)"
    R"({"cells":["web","Opaque",1,"3d"],"object":{"metadata":{"name":"web","namespace":"b"}}},)"
    R"({"cells":["db","Opaque",2,"5m"],"object":{"metadata":{"name":"db","namespace":"b"},"immutable":true,)"
    R"("data":{"password":"c2VjcmV0","user":"YWRtaW4="}}},)"
    R"({"cells":["api","Opaque",1,"1h"],"object":{"metadata":{"name":"api","namespace":"a"}}}]})";

const std::string kEmptyTable = R"({"kind":"Table","columnDefinitions":[{"name":"Name"}],"rows":[]})";

const std::string kForbidden =
    R"({"kind":"Status","status":"Failure","message":"secrets is forbidden: no","reason":"Forbidden","code":403})";

// An hour and a half ago, as the engine writes it in UTC: its age reads "1h".
std::string created() {
  return kube::format_rfc3339_local(std::chrono::system_clock::now() - std::chrono::minutes(90));
}

std::string full_list(const std::string& created) {
  return R"({"kind":"SecretList","items":[)"
         R"({"metadata":{"name":"z","namespace":"b","creationTimestamp":")" +
         created + R"("},"type":"Opaque","data":{"k":")" + kube::base64_encode("value") +
         R"("}},)"
         R"({"metadata":{"name":"y","namespace":"a","creationTimestamp":")" +
         created + R"(","managedFields":[{"manager":"m"}]},"type":"Opaque","data":{"b":"","a":""}}]})";
}

bool is_table_request(const RecordedRequest& r) { return r.header("accept").find("as=Table") != std::string::npos; }

class SecretList : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    kube::testing::TestServer::Options o;
    o.cert_pem = pki_.server().cert_pem;
    o.key_pem = pki_.server().key_pem;
    server_ = std::make_unique<kube::testing::TestServer>(o, [this](const RecordedRequest& r) {
      std::lock_guard lock(mu_);
      return is_table_request(r) ? table_(r) : full_(r);
    });
    const auto config = home() / "config";
    std::ofstream(config) << "apiVersion: v1\nkind: Config\ncurrent-context: fake\nclusters:\n- name: c\n  cluster:\n"
                          << "    server: https://127.0.0.1:" << server_->port()
                          << "\n    certificate-authority-data: " << kube::base64_encode(pki_.ca_pem())
                          << "\nusers:\n- name: u\n  user:\n    token: t\ncontexts:\n- name: fake\n"
                          << "  context: {cluster: c, user: u}\n";
    thread_ = std::thread([this] { io_.run(); });
    auto m = NewManager(config.string(), io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }
  void TearDown() override {
    manager_.reset();
    work_.reset();
    thread_.join();
    TempHome::TearDown();
  }

  void answers(std::function<TestResponse(const RecordedRequest&)> table,
               std::function<TestResponse(const RecordedRequest&)> full) {
    std::lock_guard lock(mu_);
    table_ = std::move(table);
    full_ = std::move(full);
  }

  Result<ListSecretsResult> list(const std::string& ns) {
    return asio::co_spawn(asio::make_strand(io_),
                          async_ListSecrets(*manager_, CallContext::with_timeout(10s), ConfigListParams{"fake", ns}),
                          asio::use_future)
        .get();
  }

  // Each row of the reply as compact JSON.
  std::vector<std::string> rows_of(const ListSecretsResult& r) {
    std::vector<std::string> out;
    const auto reply = json::to_value(r);
    for (const auto& row : reply.at("items").as_array()) out.push_back(json::write(row));
    return out;
  }

  kube::testing::TestPki pki_;
  std::mutex mu_;
  std::function<TestResponse(const RecordedRequest&)> table_, full_;
  std::unique_ptr<kube::testing::TestServer> server_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::unique_ptr<Manager> manager_;
};

TEST_F(SecretList, TheTableFormIsAskedForAndItsRowsAreTheAnswerWithoutAValue) {
  answers([](const RecordedRequest&) { return answer(200, kTable); },
          [](const RecordedRequest&) { return answer(500, "{}"); });
  auto r = list("all");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(rows_of(*r),
            (std::vector<std::string>{
                R"({"name":"api","namespace":"a","type":"Opaque","keys":[],"dataKeyCount":1,"sizeBytes":-1,)"
                R"("immutable":false,"metadataOnly":true,"age":"1h","creationTimestamp":""})",
                R"({"name":"db","namespace":"b","type":"Opaque","keys":[],"dataKeyCount":2,"sizeBytes":-1,)"
                R"("immutable":true,"metadataOnly":true,"age":"5m","creationTimestamp":""})",
                R"({"name":"web","namespace":"b","type":"Opaque","keys":[],"dataKeyCount":1,"sizeBytes":-1,)"
                R"("immutable":false,"metadataOnly":true,"age":"3d","creationTimestamp":""})"}));
  EXPECT_EQ(json::to_value(*r).at("totalCount"), 3);

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/v1/secrets?includeObject=Object");
  EXPECT_EQ(requests[0].header("accept"), "application/json;as=Table;v=v1;g=meta.k8s.io");

  ASSERT_TRUE(list("shop"));
  EXPECT_EQ(server_->requests().back().target, "/api/v1/namespaces/shop/secrets?includeObject=Object");
}

TEST_F(SecretList, AnEmptyTableIsAnEmptyListWithoutTheFullList) {
  answers([](const RecordedRequest&) { return answer(200, kEmptyTable); },
          [](const RecordedRequest&) { return answer(200, full_list(created())); });
  for (const char* ns : {"", "all"}) {
    auto r = list(ns);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(json::write(json::to_value(*r)), R"({"items":[],"totalCount":0})");
  }
  EXPECT_EQ(server_->requests().size(), 2u);
}

TEST_F(SecretList, TheFullListAnswersWhenTheTableFails) {
  const struct {
    const char* name;
    TestResponse table;
  } cases[] = {
      {"table form refused", answer(406, R"({"kind":"Status","code":406,"reason":"NotAcceptable"})")},
      {"not JSON", answer(200, R"({"kind":"Table","rows":[)")},
      {"another kind of answer", answer(200, R"({"kind":"SecretList","items":[]})")},
      {"rows before columns", answer(200, R"({"kind":"Table","rows":[{"cells":["x"]}],"columnDefinitions":[]})")},
      {"forbidden", answer(403, kForbidden)},
  };
  const auto when = created();
  for (const auto& c : cases) {
    answers([&](const RecordedRequest&) { return c.table; },
            [&](const RecordedRequest&) { return answer(200, full_list(when)); });
    auto r = list("");
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    EXPECT_EQ(rows_of(*r),
              (std::vector<std::string>{
                  R"({"name":"y","namespace":"a","type":"Opaque","keys":["a","b"],"dataKeyCount":2,"sizeBytes":2,)"
                  R"("immutable":false,"age":"1h","creationTimestamp":")" +
                      when + R"("})",
                  R"({"name":"z","namespace":"b","type":"Opaque","keys":["k"],"dataKeyCount":1,"sizeBytes":6,)"
                  R"("immutable":false,"age":"1h","creationTimestamp":")" +
                      when + R"("})"}))
        << c.name;
    EXPECT_EQ(server_->requests().back().target, "/api/v1/secrets?limit=5000") << c.name;
  }
}

TEST_F(SecretList, OnlyTheFullListsFailureIsReported) {
  answers([](const RecordedRequest&) { return answer(406, R"({"kind":"Status","message":"table says no"})"); },
          [](const RecordedRequest&) { return answer(403, kForbidden); });
  auto r = list("all");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "failed to list secrets: secrets is forbidden: no");
}

}  // namespace
}  // namespace lumavane::cluster::config
