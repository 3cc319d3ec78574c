#include <string_view>

#include <gtest/gtest.h>

#include "stream/listen_address.hpp"

namespace lumavane::stream {
namespace {

TEST(ResolveListenAddress, Forms) {
  struct Case {
    const char* address;
    const char* ip;  // null: an error; "loopback": either loopback address
    unsigned short port;
  } cases[] = {
      {"127.0.0.1:0", "127.0.0.1", 0},
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"[::1]:9", "::1", 9},
      {"localhost:0", "loopback", 0},
      {":0", "0.0.0.0", 0},
      {"127.0.0.1", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {"127.0.0.1:65536", nullptr, 0},
      {"127.0.0.1:-1", nullptr, 0},
      {"127.0.0.1:80x", nullptr, 0},
  };
  for (const auto& c : cases) {
    auto endpoint = resolve_listen_address(c.address);
    if (!c.ip) {
      EXPECT_FALSE(endpoint.ok()) << c.address;
      continue;
    }
    ASSERT_TRUE(endpoint.ok()) << c.address << ": " << endpoint.error().text();
    if (std::string_view(c.ip) == "loopback") {
      EXPECT_TRUE(endpoint->address().is_loopback()) << c.address;
    } else {
      EXPECT_EQ(endpoint->address().to_string(), c.ip) << c.address;
    }
    EXPECT_EQ(endpoint->port(), c.port) << c.address;
  }
}

}  // namespace
}  // namespace lumavane::stream
