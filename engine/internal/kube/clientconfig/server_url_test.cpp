/*
 * Runs parse_server_url over a table of accepted addresses and a table of refused ones. For the
 * first it compares all four parts of the result, for the second it looks for the reason in the
 * error text. Rows run under a trace of their own, so a failure names the address it came from. A
 * last check makes sure that a password in a refused URL does not show in the message.
 */
#include "kube/clientconfig/server_url.hpp"

#include <gtest/gtest.h>

namespace lumavane::kube {
namespace {

TEST(ServerUrl, SplitsSchemeHostPortAndPrefix) {
  struct Case {
    const char* server;
    ServerUrl want;
  };
  const Case cases[] = {
      {"https://192.0.2.10:6443", {"https", "192.0.2.10", "6443", ""}},
      {"https://api.example.com", {"https", "api.example.com", "443", ""}},
      {"http://127.0.0.1:8080/", {"http", "127.0.0.1", "8080", ""}},
      {"http://localhost", {"http", "localhost", "80", ""}},
      {"https://h:", {"https", "h", "443", ""}},
      {"HTTPS://Rancher.Example/k8s/clusters/c-abc/", {"https", "Rancher.Example", "443", "/k8s/clusters/c-abc"}},
      {"https://[2001:db8::1]:6443/base", {"https", "2001:db8::1", "6443", "/base"}},
      {"192.0.2.7:6443", {"https", "192.0.2.7", "6443", ""}},
      {"https://h:6443/a%20b//", {"https", "h", "6443", "/a%20b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    auto url = parse_server_url(c.server);
    ASSERT_TRUE(url.ok()) << url.error().text();
    EXPECT_EQ(url->scheme, c.want.scheme);
    EXPECT_EQ(url->host, c.want.host);
    EXPECT_EQ(url->port, c.want.port);
    EXPECT_EQ(url->path_prefix, c.want.path_prefix);
  }
}

TEST(ServerUrl, RefusesWhatCannotBeSentToAnApiServer) {
  struct Case {
    const char* server;
    const char* why;
  };
  // Port 0 is a valid number but falls below the range, as 70000 lies above it.
  const Case cases[] = {
      {"ftp://h", "must use https or http"},
      {"https://user:pw@h", "must not carry user information"},
      {"https://h/?watch=1", "must not have a query or fragment"},
      {"https://h/#x", "must not have a query or fragment"},
      {"https://h:0", "has an invalid port"},
      {"https://h:70000", "has an invalid port"},
      {"https://a b", "is not a valid URL"},
      {"https://", "has no host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    auto url = parse_server_url(c.server);
    ASSERT_FALSE(url.ok());
    EXPECT_NE(url.error().text().find(c.why), std::string::npos) << url.error().text();
  }
  EXPECT_EQ(parse_server_url("https://user:s3cr3t@h").error().text().find("s3cr3t"), std::string::npos);
}

}  // namespace
}  // namespace lumavane::kube
