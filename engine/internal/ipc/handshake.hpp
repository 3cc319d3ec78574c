#pragma once
// Records of the "handshake" method.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

namespace lumavane::ipc {

struct HandshakeParams {
  std::string clientVersion;
  std::string protocolVersion;
  std::vector<std::string> capabilities;

  template <class V>
  static void members(V& v, HandshakeParams& p) {
    v("clientVersion", p.clientVersion);
    v("protocolVersion", p.protocolVersion);
    v("capabilities", p.capabilities);
  }
};

struct HandshakeResult {
  std::string engineVersion;
  std::string protocolVersion;
  std::string status;
  std::vector<std::string> supportedApiVersions;
  // Left out of the JSON when 0.
  std::int64_t streamPort = 0;
  // Left out of the JSON when empty.
  std::string streamToken;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const HandshakeResult& r);

}  // namespace lumavane::ipc
