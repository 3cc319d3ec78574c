#include "stream/listen_address.hpp"

#include <charconv>
#include <string>

#include <boost/asio/io_context.hpp>

namespace lumavane::stream {

namespace asio = boost::asio;
using asio::ip::tcp;

Result<tcp::endpoint> resolve_listen_address(std::string_view address) {
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return Error("missing port in address");
  auto host = address.substr(0, colon);
  auto port_text = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  unsigned port = 0;
  auto [end, errc] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || errc != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return Error("invalid port " + std::string(port_text));
  }
  if (host.empty()) return tcp::endpoint(tcp::v4(), static_cast<unsigned short>(port));

  boost::system::error_code ec;
  auto ip = asio::ip::make_address(std::string(host), ec);
  if (!ec) return tcp::endpoint(ip, static_cast<unsigned short>(port));

  asio::io_context io;
  tcp::resolver resolver(io);
  auto found = resolver.resolve(std::string(host), std::string(port_text),
                                tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec) return Error::from_code(ec);
  if (found.empty()) return Error("no address for host " + std::string(host));
  return found.begin()->endpoint();
}

}  // namespace lumavane::stream
