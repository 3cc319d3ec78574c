/*
 * Turns a handshake result into a JSON object, as the hook that boost::json::value_from calls. An
 * unset stream port or token leaves its member out, rather than sending 0 or an empty string.
 */
#include "ipc/handshake.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace lumavane::ipc {

namespace bj = boost::json;

void tag_invoke(bj::value_from_tag, bj::value& out, const HandshakeResult& r) {
  bj::object o;
  o["engineVersion"] = r.engineVersion;
  o["protocolVersion"] = r.protocolVersion;
  o["status"] = r.status;
  bj::array versions;
  for (const auto& v : r.supportedApiVersions) versions.emplace_back(v);
  o["supportedApiVersions"] = std::move(versions);
  if (r.streamPort != 0) o["streamPort"] = r.streamPort;
  if (!r.streamToken.empty()) o["streamToken"] = r.streamToken;
  out = std::move(o);
}

}  // namespace lumavane::ipc
