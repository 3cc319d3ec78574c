#include "kube/rest/api_status.hpp"

#include <gtest/gtest.h>

#include "calls/call_context.hpp"
#include "kube/protobuf/wire_builder.hpp"

namespace lumavane::kube {
namespace {

enum Pred { none, not_found, forbidden, unauthorized, conflict, already_exists, timeout, invalid };

struct StatusCase {
  const char* label;
  unsigned http;
  const char* body;
  int code;
  const char* reason;
  const char* text;
  Pred holds;
};

TEST(ApiStatusTest, DecodesStatusAnswers) {
  const StatusCase cases[] = {
      {"not found", 404,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"pods \"web\" not found","reason":"NotFound","details":{"name":"web","kind":"pods"},"code":404})",
       404, "NotFound", "pods \"web\" not found", not_found},
      {"forbidden", 403,
       R"({"kind":"Status","status":"Failure","message":"secrets is forbidden: User \"u\" cannot list resource \"secrets\"","reason":"Forbidden","code":403})",
       403, "Forbidden", "secrets is forbidden: User \"u\" cannot list resource \"secrets\"", forbidden},
      {"conflict", 409,
       R"({"kind":"Status","message":"Operation cannot be fulfilled on configmaps \"c\": the object has been modified","reason":"Conflict","code":409})",
       409, "Conflict", "Operation cannot be fulfilled on configmaps \"c\": the object has been modified", conflict},
      {"already exists is not a conflict", 409,
       R"({"kind":"Status","message":"namespaces \"x\" already exists","reason":"AlreadyExists","code":409})", 409,
       "AlreadyExists", "namespaces \"x\" already exists", already_exists},
      {"server timeout", 500, R"({"kind":"Status","message":"too slow","reason":"ServerTimeout","code":500})", 500,
       "ServerTimeout", "too slow", timeout},
      {"gateway timeout without a body", 504, "", 504, "Timeout",
       "the server was unable to return a response in the time allotted, but may still be processing the request",
       timeout},
      {"unauthorized plain text", 401, "Unauthorized\n", 401, "Unauthorized",
       "the server has asked for the client to provide credentials", unauthorized},
      {"an unknown reason falls back to the code", 404,
       R"({"kind":"Status","message":"gone fishing","reason":"Fishing","code":404})", 404, "Fishing", "gone fishing",
       not_found},
      {"a Status without code takes the HTTP code", 422,
       R"({"kind":"Status","message":"Pod \"p\" is invalid: spec.containers: Required value","reason":"Invalid","details":{"causes":[{"reason":"FieldValueRequired","message":"Required value","field":"spec.containers"}]}})",
       422, "Invalid", "Pod \"p\" is invalid: spec.containers: Required value", invalid},
      {"a JSON body that is no Status", 404, R"({"kind":"Pod"})", 404, "NotFound",
       "the server could not find the requested resource", not_found},
      {"an HTML error page from a proxy", 502, "<html><body>Bad Gateway</body></html>", 502, "",
       "the server responded with the status code 502 but did not return more information (<html><body>Bad "
       "Gateway</body></html>)",
       none},
      {"an internal error names its text", 500, "etcdserver: request timed out", 500, "InternalError",
       "an error on the server has prevented the request from succeeding (etcdserver: request timed out)", none},
      {"a known reason with an odd code keeps its meaning", 404,
       R"({"kind":"Status","message":"x","reason":"Forbidden","code":404})", 404, "Forbidden", "x", forbidden},
  };
  for (const auto& c : cases) {
    auto err = api_error(c.http, c.body);
    const ApiStatus* st = api_status_of(err);
    ASSERT_NE(st, nullptr) << c.label;
    EXPECT_EQ(st->code, c.code) << c.label;
    EXPECT_EQ(st->reason, c.reason) << c.label;
    EXPECT_EQ(err.text(), c.text) << c.label;
    EXPECT_EQ(is_not_found(err), c.holds == not_found) << c.label;
    EXPECT_EQ(is_forbidden(err), c.holds == forbidden) << c.label;
    EXPECT_EQ(is_unauthorized(err), c.holds == unauthorized) << c.label;
    EXPECT_EQ(is_conflict(err), c.holds == conflict) << c.label;
    EXPECT_EQ(is_already_exists(err), c.holds == already_exists) << c.label;
    EXPECT_EQ(is_timeout(err), c.holds == timeout) << c.label;
    EXPECT_EQ(is_invalid(err), c.holds == invalid) << c.label;
  }
}

TEST(ApiStatusTest, DetailsAndCausesSurviveWrapping) {
  auto err = Error::wrap(
      api_error(
          422,
          R"({"kind":"Status","message":"bad","reason":"Invalid","details":{"name":"p","group":"apps","kind":"deployments","causes":[{"reason":"FieldValueInvalid","message":"must be positive","field":"spec.replicas"}]},"code":422})"),
      "failed to update deployment p");
  EXPECT_EQ(err.text(), "failed to update deployment p: bad");
  const ApiStatus* st = api_status_of(err);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->name, "p");
  EXPECT_EQ(st->group, "apps");
  EXPECT_EQ(st->kind, "deployments");
  ASSERT_EQ(st->causes.size(), 1u);
  EXPECT_EQ(st->causes[0].field, "spec.replicas");
  EXPECT_TRUE(is_invalid(err));
}

// A request that accepts protobuf gets its refusal as a protobuf Status; its
// text and class are the same as the JSON one's.
TEST(ApiStatusTest, ProtobufStatusAnswers) {
  namespace build = pb::build;
  const std::string cause = build::field(1, "FieldValueInvalid") + build::field(2, "bad") + build::field(3, "spec.x");
  const std::string details = build::field(1, "web") + build::field(3, "pods") + build::field(4, cause);
  const std::string forbidden = build::field(2, "Failure") +
                                build::field(3, "pods is forbidden: User \"u\" cannot list resource \"pods\"") +
                                build::field(4, "Forbidden") + build::field(5, details) + build::varint_field(6, 403);
  auto err = api_error(403, build::envelope("v1", "Status", forbidden));
  const ApiStatus* st = api_status_of(err);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(err.text(), "pods is forbidden: User \"u\" cannot list resource \"pods\"");
  EXPECT_TRUE(is_forbidden(err));
  EXPECT_EQ(st->name, "web");
  EXPECT_EQ(st->kind, "pods");
  ASSERT_EQ(st->causes.size(), 1u);
  EXPECT_EQ(st->causes[0].field, "spec.x");
  EXPECT_TRUE(is_status_body(build::envelope("v1", "Status", forbidden)));

  // Another kind in the envelope, or one cut short, is no Status.
  for (const std::string& body : {build::envelope("v1", "Pod", forbidden), std::string(pb::kEnvelopeMagic) + "\x12"}) {
    auto other = api_error(404, body);
    EXPECT_EQ(other.text(), "the server could not find the requested resource");
    EXPECT_FALSE(is_status_body(body));
  }
}

TEST(ApiStatusTest, DeadlinesAreNotApiAnswers) {
  auto deadline = Error::wrap(deadline_exceeded_error(), "GET https://h:6443/api/v1/pods");
  EXPECT_TRUE(is_deadline_exceeded(deadline));
  EXPECT_FALSE(is_timeout(deadline));
  EXPECT_EQ(api_status_of(deadline), nullptr);
  EXPECT_FALSE(is_deadline_exceeded(cancelled_error()));
}

}  // namespace
}  // namespace lumavane::kube
