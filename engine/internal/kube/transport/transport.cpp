/*
 * Checks one API server's configuration and builds from it the chain that every request passes
 * through. create() validates first, because later steps rely on it, then wraps the HttpExchange
 * layer by layer. Both async_send and async_connect_upgrade derive a child context, let prepare()
 * complete the message, and hand it to the outermost layer; an upgrade then takes the open stream
 * out of the reply. The pool and the exchange are also kept outside the chain, for statistics and
 * sever().
 */
#include "kube/transport/transport.hpp"

#include <charconv>

#include "kube/transport/auth_wrappers.hpp"
#include "kube/transport/dialer.hpp"
#include "kube/transport/header_wrappers.hpp"
#include "kube/transport/http_exchange.hpp"
#include "kube/transport/rate_limit.hpp"
#include "kube/transport/tls_context.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kMaxIdleConnections = 32;
// Below the API server's own idle limit, so the server rarely closes first.
constexpr auto kIdleTimeout = std::chrono::seconds(45);

Error invalid(std::string text) { return Error::from_code(TransportErrc::invalid_config, std::move(text)); }

// A colon marks an IPv6 literal: "::1" becomes "[::1]". The host must therefore be configured
// without brackets.
std::string bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

bool default_port(const TransportConfig& c) {
  return (c.scheme == "https" && c.port == "443") || (c.scheme == "http" && c.port == "80");
}

}  // namespace

Status validate_transport_config(const TransportConfig& c) {
  if (c.scheme != "https" && c.scheme != "http") return invalid("unsupported server scheme \"" + c.scheme + "\"");
  if (c.host.empty()) return invalid("the server URL has no host");
  unsigned port = 0;
  auto [end, ec] = std::from_chars(c.port.data(), c.port.data() + c.port.size(), port);
  // The whole text has to be digits: "443x" stops before the end, "70000" is over the limit, and a
  // number too large for unsigned sets ec.
  if (c.port.empty() || ec != std::errc() || end != c.port.data() + c.port.size() || port == 0 || port > 65535) {
    return invalid("invalid server port \"" + c.port + "\"");
  }
  // "/k8s" passes, while "/" alone is refused. prepare() joins prefix and target as they are, so a
  // trailing slash would be doubled.
  if (!c.path_prefix.empty() && (c.path_prefix.front() != '/' || c.path_prefix.back() == '/')) {
    return invalid("the server path prefix must start with \"/\" and not end with it");
  }
  if (c.path_prefix.find_first_of("?#") != std::string::npos) return invalid("the server URL has a query or fragment");
  // Username and password count as one credential, even if only one of them is set.
  int credentials =
      (c.bearer_token.empty() ? 0 : 1) + (c.username.empty() && c.password.empty() ? 0 : 1) + (c.credentials ? 1 : 0);
  if (credentials > 1) return invalid("more than one of bearer token, basic auth and credential source is set");
  if (!c.proxy_url.empty()) {
    if (auto proxy = parse_proxy_url(c.proxy_url); !proxy) return proxy.error();
  }
  if (c.qps < 0) return invalid("the request rate limit is negative");
  if (c.answer_timeout && c.answer_timeout->count() <= 0) return invalid("the answer time limit is not positive");
  return {};
}

Result<std::shared_ptr<Transport>> Transport::create(asio::any_io_executor executor, TransportConfig config) {
  if (auto st = validate_transport_config(config); !st) return st.error();

  DialPlan plan;
  plan.use_tls = config.scheme == "https";
  plan.host = config.host;
  plan.port = config.port;
  plan.tls = config.tls;
  // Dereferenced unchecked because validation above has already parsed the same URL.
  if (!config.proxy_url.empty()) plan.proxy = *parse_proxy_url(config.proxy_url);
  if (plan.use_tls) {
    auto context = make_tls_context(config.tls, config.tls.client_cert_pem, config.tls.client_key_pem);
    if (!context) return std::move(context).error();
    plan.tls_context = *context;
  }

  // The Host header names the port only when it is not the scheme's default, while base_url always
  // does: "::1" with https and port 443 gives "[::1]" here and "[::1]:443" there.
  std::string host_header = bracketed(config.host);
  if (!default_port(config)) host_header += ":" + config.port;
  std::string base_url = config.scheme + "://" + bracketed(config.host) + ":" + config.port + config.path_prefix;

  auto pool = std::make_shared<ConnectionPool>(kMaxIdleConnections, kIdleTimeout);
  auto exchange =
      std::make_shared<HttpExchange>(executor, std::move(plan), pool, base_url, config.observer, config.answer_timeout);
  // Built from the inside out: the wrapper added last is the outermost, so a rate limit comes
  // first and credentials sit next to the exchange.
  RoundTripperPtr stack = exchange;
  if (config.credentials) {
    stack = std::make_shared<CredentialWrapper>(stack, config.credentials);
  } else if (!config.bearer_token.empty()) {
    stack = std::make_shared<StaticAuthWrapper>(stack, bearer_authorization(config.bearer_token));
  } else if (!config.username.empty() || !config.password.empty()) {
    stack = std::make_shared<StaticAuthWrapper>(stack, basic_authorization(config.username, config.password));
  }
  stack = std::make_shared<ImpersonationWrapper>(stack, config.impersonate);
  if (!config.user_agent.empty()) stack = std::make_shared<UserAgentWrapper>(stack, config.user_agent);
  if (config.qps > 0) stack = std::make_shared<RateLimitWrapper>(stack, config.qps, config.burst);

  // The constructor is private, which rules out make_shared. config is moved only here, after its
  // last use above.
  return std::shared_ptr<Transport>(new Transport(std::move(config), std::move(base_url), std::move(host_header),
                                                  std::move(pool), std::move(exchange), std::move(stack)));
}

Transport::Transport(TransportConfig config, std::string base_url, std::string host_header,
                     std::shared_ptr<ConnectionPool> pool, std::shared_ptr<HttpExchange> exchange,
                     RoundTripperPtr stack)
    : config_(std::move(config)),
      base_url_(std::move(base_url)),
      host_header_(std::move(host_header)),
      pool_(std::move(pool)),
      exchange_(std::move(exchange)),
      stack_(std::move(stack)) {}

// Must run once per request, since a second call would add the prefix again: "/k8s" and "/version"
// give "/k8s/version".
void Transport::prepare(Request& req) const {
  auto& msg = req.message;
  msg.version(11);
  if (!config_.path_prefix.empty()) {
    std::string target = config_.path_prefix;
    target += msg.target();
    msg.target(target);
  }
  if (msg.count(http::field::host) == 0) msg.set(http::field::host, host_header_);
  // An upgrade gets no payload headers, as its caller still has to finish the header.
  if (!req.upgrade) msg.prepare_payload();
}

asio::awaitable<Result<Reply>> Transport::async_send(CallContext ctx, Request req) {
  auto request_ctx = config_.request_timeout ? ctx.child(*config_.request_timeout) : ctx.child();
  prepare(req);
  co_return co_await stack_->async_round_trip(std::move(request_ctx), req);
}

asio::awaitable<Result<UpgradeConnection>> Transport::async_connect_upgrade(CallContext ctx, std::string target) {
  Request req;
  req.message.method(http::verb::get);
  req.message.target(target);
  req.upgrade = true;
  auto request_ctx = config_.request_timeout ? ctx.child(*config_.request_timeout) : ctx.child();
  prepare(req);
  auto reply = co_await stack_->async_round_trip(std::move(request_ctx), req);
  if (!reply) co_return std::move(reply).error();
  UpgradeConnection out;
  out.stream = reply->take_upgraded_stream();
  // Taken after the round trip, so it carries what the wrappers added on the way.
  out.request = std::move(req.message);
  out.credential = req.credential;
  co_return out;
}

void Transport::sever() { exchange_->sever(); }

// Static tokens and basic auth have no source to ask for another credential, so the answer is
// false for them.
bool Transport::invalidate_credential(const UpgradeConnection& used) {
  if (!config_.credentials || !used.credential) return false;
  return config_.credentials->invalidate(*used.credential);
}

}  // namespace lumavane::kube
