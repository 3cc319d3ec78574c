#include "kube/rest/json_body.hpp"

#include <memory>
#include <vector>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/stream_parser.hpp>

#include "kube/rest/kube_errc.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {

namespace bj = boost::json;
namespace asio = boost::asio;

bj::parse_options kube_parse_options() {
  bj::parse_options opts;
  opts.max_depth = 1000;
  return opts;
}

asio::awaitable<Result<bj::value>> async_read_json(Reply& reply, std::size_t limit, std::string description) {
  bj::stream_parser parser({}, kube_parse_options());
  parser.reset(bj::make_shared_resource<bj::monotonic_resource>());
  auto fail = [&](const boost::system::error_code& ec) {
    return Error::from_code(KubeErrc::invalid_response,
                            "invalid JSON in the answer to " + std::string(description) + ": " + ec.message());
  };

  constexpr std::size_t kChunk = 256 * 1024;
  auto buffer = std::make_unique<char[]>(kChunk);
  std::size_t total = 0;
  for (;;) {
    auto n = co_await reply.async_read_some(asio::buffer(buffer.get(), kChunk));
    if (!n) co_return std::move(n).error();
    if (*n == 0) break;
    total += *n;
    if (total > limit) {
      co_return Error::from_code(
          TransportErrc::body_too_large,
          "the answer to " + std::string(description) + " is larger than " + std::to_string(limit) + " bytes");
    }
    boost::system::error_code ec;
    parser.write(buffer.get(), *n, ec);
    if (ec) co_return fail(ec);
  }
  boost::system::error_code ec;
  parser.finish(ec);
  if (ec) co_return fail(ec);
  co_return parser.release();
}

}  // namespace lumavane::kube
