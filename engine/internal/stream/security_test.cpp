// The token, origin and CORS rules, without a network.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "stream/admission.hpp"
#include "stream/allowed_origins.hpp"
#include "stream/authorize.hpp"
#include "stream/cors.hpp"
#include "stream/host_check.hpp"
#include "stream/query_values.hpp"
#include "stream/request_target.hpp"
#include "stream/token.hpp"

namespace lumavane::stream {
namespace {

// It has the length and alphabet that generateToken is tested for, and starts with "0", so the
// cases below can write its first character as "%30".
const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// An empty `authorization` leaves the header out altogether instead of sending an empty one.
http::request_header<> request(std::string target, std::string authorization = {}) {
  http::request_header<> req;
  req.method(http::verb::get);
  req.target(target);
  if (!authorization.empty()) req.set(http::field::authorization, authorization);
  return req;
}

// Eight draws are collected in a set; a repeated token would leave it with fewer than eight
// entries.
TEST(GenerateToken, GivesSixtyFourLowercaseHexCharactersNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto t = generateToken();
    // Stops the test before the result is dereferenced, as a failed one holds no token.
    ASSERT_TRUE(t.ok()) << t.error().text();
    EXPECT_EQ(t->size(), 64u);
    EXPECT_EQ(t->find_first_not_of("0123456789abcdef"), std::string::npos) << *t;
    seen.insert(*t);
  }
  EXPECT_EQ(seen.size(), 8u);
}

// Covers where a token may come from and which source wins. A non-empty query value decides alone,
// so "token=wrong" fails despite a right header, while "token=" lets the header count. A pair with
// a broken escape is dropped, so "a=%zz" does no harm to the token after it, but "token=%g0..."
// leaves no token at all. Targets with a fragment fail as a whole, even when the token before the
// "#" is right.
TEST(Authorize, TokenCases) {
  std::string one_byte_off = token;
  // The condition guarantees a real change whatever the constant holds: index 40 is '8' here, so
  // it becomes 'f' and the length stays 64.
  one_byte_off[40] = 'f' == token[40] ? 'e' : 'f';
  struct Case {
    const char* name;
    std::string target;
    std::string authorization;
    bool allowed;
  } cases[] = {
      {"no token at all", "/api/stream/events", "", false},
      {"query token", "/api/stream/events?token=" + token, "", true},
      {"query token among other keys", "/api/stream/events?a=1&token=" + token + "&b=2", "", true},
      {"first query value counts", "/api/stream/events?token=" + token + "&token=x", "", true},
      {"percent-encoded query token", "/api/stream/events?token=%30" + token.substr(1), "", true},
      {"bearer token", "/api/stream/events", "Bearer " + token, true},
      {"bearer token with spaces around it", "/api/stream/events", "Bearer    " + token + "  ", true},
      {"lower-case bearer", "/api/stream/events", "bearer " + token, false},
      {"bearer without space", "/api/stream/events", "Bearer" + token, false},
      {"other scheme", "/api/stream/events", "Basic " + token, false},
      {"wrong query token wins over a right header", "/api/stream/events?token=wrong", "Bearer " + token, false},
      {"empty query value falls back to the header", "/api/stream/events?token=", "Bearer " + token, true},
      {"one byte different", "/api/stream/events?token=" + one_byte_off, "", false},
      {"prefix of the token", "/api/stream/events?token=" + token.substr(0, 63), "", false},
      {"token with one more character", "/api/stream/events?token=" + token + "0", "", false},
      {"upper-case token", "/api/stream/events?token=0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF",
       "", false},
      {"token in the path is not a token", "/api/stream/events/" + token, "", false},
      {"empty query then a fragment", "/api/stream/events?#token=" + token, "", false},
      {"token before a fragment", "/api/stream/events?token=" + token + "#", "", false},
      {"token in the fragment", "/api/stream/events#token=" + token, "", false},
      {"token key in another case", "/api/stream/events?Token=" + token, "", false},
      {"broken escape skips only its pair", "/api/stream/events?a=%zz&token=" + token, "", true},
      {"broken escape in the token", "/api/stream/events?token=%g0" + token.substr(2), "", false},
      {"absolute form", "http://127.0.0.1/api/stream/events?token=" + token, "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(authorize(request(c.target, c.authorization), token), c.allowed) << c.name;
  }
}

TEST(ParseRequestTarget, OriginAndAbsoluteFormsOnly) {
  struct Case {
    // A std::string, not a C string, so that the last row can carry a zero byte inside its four
    // characters.
    std::string target;
    bool accepted;
    std::string authority, path, query;
  } cases[] = {
      {"/api/stream/events", true, "", "/api/stream/events", ""},
      {"/api/stream/events?", true, "", "/api/stream/events", ""},
      {"/a?b=1&c=%20?d", true, "", "/a", "b=1&c=%20?d"},
      {"http://127.0.0.1:80/a?x", true, "127.0.0.1:80", "/a", "x"},
      {"HTTP://localhost", true, "localhost", "/", ""},
      {"http://localhost?token=t", true, "localhost", "/", "token=t"},
      {"/api/stream/events?#", false, "", "", ""},
      {"/a#", false, "", "", ""},
      {"/a?x#y", false, "", "", ""},
      {"", false, "", "", ""},
      {"*", false, "", "", ""},
      {"127.0.0.1:80", false, "", "", ""},
      {"api/stream/events", false, "", "", ""},
      {"https://127.0.0.1/a", false, "", "", ""},
      {"ws://127.0.0.1/a", false, "", "", ""},
      {"http:///a", false, "", "", ""},
      {"http://user@127.0.0.1/a", false, "", "", ""},
      {"/a b", false, "", "", ""},
      {"/a\tb", false, "", "", ""},
      {"/a\x7f", false, "", "", ""},
      {"/caf\xc3\xa9", false, "", "", ""},
      {std::string("/a\0b", 4), false, "", "", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_request_target(c.target);
    // An assertion rather than an expectation: a mismatch ends the test before an absent result
    // could be read.
    ASSERT_EQ(parsed.has_value(), c.accepted) << c.target;
    if (!parsed) continue;
    EXPECT_EQ(parsed->authority, c.authority) << c.target;
    // The accepted absolute-form rows are exactly those with an authority, so the flag needs no
    // column of its own.
    EXPECT_EQ(parsed->absolute, !c.authority.empty()) << c.target;
    EXPECT_EQ(parsed->path, c.path) << c.target;
    EXPECT_EQ(parsed->query, c.query) << c.target;
  }
}

// Distinguishes an absent key (none) from a key without a value (empty text). Only "&" separates
// pairs, so "pod=p;token=a" is a single pair whose key is "pod". The value is cut at the first
// "=", so "token=a=b" yields "a=b", and "%00" decodes to one zero byte instead of ending the text.
TEST(FormValue, FirstDecodedValueOfTheKey) {
  struct Case {
    std::string query;
    std::string key;
    std::optional<std::string> value;
  } cases[] = {
      {"", "token", std::nullopt},
      {"&", "token", std::nullopt},
      {"token", "token", ""},
      {"token=", "token", ""},
      {"token=a&token=b", "token", "a"},
      {"x=1&token=a+b%2Fc", "token", "a b/c"},
      {"to%6Ben=v", "token", "v"},
      {"token=%", "token", std::nullopt},
      {"token=%4", "token", std::nullopt},
      {"token=%zz&token=b", "token", "b"},
      {"token=a=b", "token", "a=b"},
      {"token=%00", "token", std::string(1, '\0')},
      {"Token=a", "token", std::nullopt},
      {"pod=p;token=a", "token", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(form_value(c.query, c.key), c.value) << c.query;
  // form_value alone knows nothing of fragments; the constructor refuses the whole target and
  // leaves the query empty, so even the well-formed "pod" reads as absent.
  EXPECT_EQ(QueryValues("/x?pod=p%20q#").get("pod"), "") << "a target with a fragment has no query";
  EXPECT_EQ(QueryValues("/x?pod=p%20q").get("pod"), "p q");
}

TEST(AdmitRequest, RefusesBeforeRouting) {
  const boost::asio::ip::tcp::endpoint local(boost::asio::ip::make_address("127.0.0.1"), 4000);
  struct Case {
    const char* name;
    std::string target;
    std::vector<std::pair<http::field, std::string>> headers;
    unsigned status;  // 0: admitted
    // Compared only for admitted requests; in the refused rows the value is a filler.
    Route route;
  } cases[] = {
      {"events", "/api/stream/events?token=t", {{http::field::host, "127.0.0.1:4000"}}, 0, Route::events},
      {"health", "/healthz", {{http::field::host, "localhost"}}, 0, Route::health},
      {"unknown path", "/api/stream/eventsx", {{http::field::host, "localhost"}}, 0, Route::not_found},
      {"query does not change the route",
       "/api/stream/logs?/healthz",
       {{http::field::host, "localhost"}},
       0,
       Route::logs},
      {"absolute form to the server",
       "http://localhost:4000/api/stream/exec",
       {{http::field::host, "localhost"}},
       0,
       Route::exec},
      {"absolute form to another port",
       "http://localhost:4001/healthz",
       {{http::field::host, "localhost"}},
       400,
       Route::not_found},
      {"absolute form to another host",
       "http://evil.example/healthz",
       {{http::field::host, "localhost"}},
       400,
       Route::not_found},
      {"fragment", "/api/stream/exec?#", {{http::field::host, "localhost"}}, 400, Route::not_found},
      {"two hosts",
       "/healthz",
       {{http::field::host, "localhost"}, {http::field::host, "localhost"}},
       400,
       Route::not_found},
      {"two origins",
       "/healthz",
       {{http::field::host, "localhost"}, {http::field::origin, ""}, {http::field::origin, "https://evil.example"}},
       400,
       Route::not_found},
      {"foreign host", "/healthz", {{http::field::host, "evil.example"}}, 403, Route::not_found},
      {"no host", "/healthz", {}, 403, Route::not_found},
  };
  for (const auto& c : cases) {
    http::request_header<> req;
    req.method(http::verb::get);
    req.target(c.target);
    // insert appends a field, whereas set would replace the earlier one and the rows with two
    // hosts or two origins would send just one.
    for (const auto& [field, value] : c.headers) req.insert(field, value);
    auto admission = admit_request(req, local);
    EXPECT_EQ(admission.refusal ? admission.refusal->result_int() : 0u, c.status) << c.name;
    if (!admission.refusal) {
      EXPECT_EQ(admission.route, c.route) << c.name;
    } else if (c.status == 400) {
      // A 400 must also close the connection; the 403 rows are not held to this.
      EXPECT_FALSE(admission.refusal->keep_alive()) << c.name;
    }
  }
}

// With no token configured, an empty token from the client would equal it, so plain comparison
// would let these requests in. The first two requests present an empty token by query and by
// header; the third presents a full one.
TEST(Authorize, RefusesEverythingWhenTheServerHasNoToken) {
  EXPECT_FALSE(authorize(request("/api/stream/events?token="), ""));
  EXPECT_FALSE(authorize(request("/api/stream/events", "Bearer "), ""));
  EXPECT_FALSE(authorize(request("/api/stream/events?token=" + token), ""));
}

// Outer spaces are ignored, but then the text must match an entry completely. A trailing "/",
// another port, another scheme or a capital in "HTTP" is enough to refuse, and so is a longer host
// that merely begins with an allowed origin. An empty origin counts as allowed, while the literal
// "null" does not.
TEST(OriginAllowed, ExactCaseSensitiveMembershipAfterTrimming) {
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"lumavane://localhost", true},
      {"http://lumavane.localhost", true},
      {"https://lumavane.localhost", true},
      {"http://localhost:3005", true},
      {"http://127.0.0.1:3005", true},
      {"  http://127.0.0.1:3005 ", true},
      {"HTTP://localhost:3005", false},
      {"http://localhost:3005/", false},
      {"http://localhost:3000", false},
      {"https://localhost:3005", false},
      {"http://127.0.0.1:3005.evil.example", false},
      {"null", false},
      {"https://example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(originAllowed(c.origin), c.allowed) << '"' << c.origin << '"';
}

// The development bridge may serve on any port; the engine admits the pages
// of the one it names, and no longer those of the default port.
TEST(OriginAllowed, DevelopmentServerOriginsFollowTheNamedPort) {
  struct Case {
    const char* origin;
    unsigned port;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:4123", 4123, true},    {"http://localhost:4123", 4123, true},
      {" http://localhost:4123 ", 4123, true},  {"http://127.0.0.1:3005", 4123, false},
      {"http://localhost:3005", 4123, false},   {"http://127.0.0.1:3005", 3005, true},
      {"http://127.0.0.1:41234", 4123, false},  {"https://127.0.0.1:4123", 4123, false},
      {"http://example.com:4123", 4123, false}, {"http://127.0.0.1:4123/", 4123, false},
      {"lumavane://localhost", 4123, true},     {"", 4123, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(originAllowed(c.origin, c.port), c.allowed) << '"' << c.origin << "\" on " << c.port;
  }
}

// The whole text must be a port from 1 to 65535; anything else gives 3005. So "65535" is taken,
// "65536" and "0" are not, and neither a trailing letter nor a leading space is tolerated.
TEST(DevServerPortFrom, AWholePortElseTheDefault) {
  struct Case {
    const char* value;
    unsigned port;
  } cases[] = {
      {nullptr, 3005}, {"", 3005},    {"4123", 4123},  {"65535", 65535}, {"0", 3005},
      {"65536", 3005}, {"41x", 3005}, {" 4123", 3005}, {"-1", 3005},
  };
  for (const auto& c : cases) {
    // A null pointer must not be streamed as text, so the unset case gets a label.
    EXPECT_EQ(devServerPortFrom(c.value), c.port) << (c.value ? c.value : "(unset)");
  }
}

// A null `origin` leaves the header out, while "" sends it empty; the tests below depend on that
// difference.
http::request_header<> with_origin(http::verb method, const char* origin) {
  http::request_header<> req;
  req.method(method);
  req.target("/api/stream/events");
  if (origin) req.set(http::field::origin, origin);
  return req;
}

TEST(SetCORSHeaders, OnlyForAllowedOriginsThatArePresent) {
  struct Case {
    const char* origin;        // null: no Origin header
    const char* allow_origin;  // null: no CORS headers at all
  } cases[] = {
      {nullptr, nullptr},
      {"", nullptr},
      {"https://example.com", nullptr},
      {"lumavane://localhost", "lumavane://localhost"},
      {" http://localhost:3005 ", "http://localhost:3005"},
  };
  for (const auto& c : cases) {
    http::response_header<> res;
    setCORSHeaders(res, with_origin(http::verb::get, c.origin));
    auto label = c.origin ? c.origin : "(no Origin)";
    if (!c.allow_origin) {
      // An empty field range proves that no header was added, including ones this test does not
      // name.
      EXPECT_EQ(res.begin(), res.end()) << label;
      continue;
    }
    EXPECT_EQ(res[http::field::access_control_allow_origin], c.allow_origin) << label;
    EXPECT_EQ(res[http::field::vary], "Origin") << label;
    EXPECT_EQ(res[http::field::access_control_allow_methods], "GET, OPTIONS") << label;
    EXPECT_EQ(res[http::field::access_control_allow_headers], "Content-Type, Authorization") << label;
  }
}

// Vary must keep what it already lists, or caches would stop separating answers by encoding. The
// new value is expected as a second Vary field after the first, so the fields are collected in
// order with equal_range.
TEST(SetCORSHeaders, AddsOriginToAVaryHeaderAlreadyThere) {
  http::response_header<> res;
  res.set(http::field::vary, "Accept-Encoding");
  setCORSHeaders(res, with_origin(http::verb::get, "lumavane://localhost"));
  auto [first, last] = res.equal_range(http::field::vary);
  std::vector<std::string> values;
  for (auto it = first; it != last; ++it) values.emplace_back(it->value());
  EXPECT_EQ(values, (std::vector<std::string>{"Accept-Encoding", "Origin"}));
}

// Only OPTIONS is answered here; for GET the result is none and the request goes on, even from a
// foreign origin. A preflight without an Origin header still gets 200.
TEST(AnswerPreflight, AllowedAbsentAndForeignOrigins) {
  struct Case {
    http::verb method;
    const char* origin;
    // None means that the request is not a preflight and gets no answer at this point.
    std::optional<http::status> status;
    std::string body;
  } cases[] = {
      {http::verb::options, nullptr, http::status::ok, ""},
      {http::verb::options, "http://127.0.0.1:3005", http::status::ok, ""},
      {http::verb::options, "https://example.com", http::status::forbidden, "forbidden origin\n"},
      {http::verb::get, "https://example.com", std::nullopt, ""},
      {http::verb::get, nullptr, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto req = with_origin(c.method, c.origin);
    http::response_header<> cors;
    // The CORS fields are computed first and handed in, so the answer can carry them to the
    // client.
    setCORSHeaders(cors, req);
    auto answer = answer_preflight(req, cors);
    auto label = std::string(http::to_string(c.method)) + " " + (c.origin ? c.origin : "(no Origin)");
    ASSERT_EQ(answer.has_value(), c.status.has_value()) << label;
    if (!answer) continue;
    EXPECT_EQ(answer->result(), *c.status) << label;
    EXPECT_EQ(answer->body(), c.body) << label;
    // A 200 alone does not imply CORS fields: the OPTIONS row without an origin succeeds but must
    // not have Access-Control-Allow-Origin.
    bool allowed_origin = c.origin && *c.status == http::status::ok;
    EXPECT_EQ(answer->count(http::field::access_control_allow_origin), allowed_origin ? 1u : 0u) << label;
  }
}

TEST(HostAllowed, TheServersOwnNamesWithNoPortOrItsOwn) {
  const boost::asio::ip::tcp::endpoint v4(boost::asio::ip::make_address("127.0.0.1"), 4100);
  const boost::asio::ip::tcp::endpoint v6(boost::asio::ip::make_address("::1"), 4100);
  const boost::asio::ip::tcp::endpoint other(boost::asio::ip::make_address("127.0.0.2"), 4100);
  struct Case {
    const char* host;
    // Refers to one of the endpoints above, which must stay declared before the table and outlive
    // it.
    const boost::asio::ip::tcp::endpoint& local;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:4100", v4, true},
      {"127.0.0.1", v4, true},
      {" localhost:4100 ", v4, true},
      {"LocalHost", v4, true},
      {"[::1]:4100", v6, true},
      {"[::1]", v4, true},
      {"127.0.0.2:4100", other, true},
      {"127.0.0.2:4100", v4, false},
      {"127.0.0.1:4101", v4, false},
      {"127.0.0.1:", v4, false},
      {"127.0.0.1:41OO", v4, false},
      {"127.0.0.1:4100:4100", v4, false},
      {"::1", v6, false},
      {"evil.example:4100", v4, false},
      {"localhost.evil.example:4100", v4, false},
      {"", v4, false},
      {":4100", v4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(hostAllowed(c.host, c.local), c.allowed) << '"' << c.host << '"';
}

}  // namespace
}  // namespace lumavane::stream
