/*
 * Adds headers to a request in place and passes it to the next round tripper, whose reply comes
 * back unchanged. Since the caller's request object itself is modified, sending it through again
 * finds the headers present and adds nothing.
 */
#include "kube/transport/header_wrappers.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kExtraPrefix = "Impersonate-Extra-";

// RFC 7230 token characters, less "%" which is the escape itself.
bool header_name_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool has_impersonation(const http::request<http::string_body>& req) {
  // Lower case, because only the request's side is folded before comparing; header names are
  // case-insensitive.
  static constexpr std::string_view want = "impersonate-";
  for (const auto& f : req) {
    std::string_view name = f.name_string();
    // Also keeps name[i] below within bounds.
    if (name.size() < want.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < want.size() && match; ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == want[i];
    }
    if (match) return true;
  }
  return false;
}

}  // namespace

std::string impersonate_extra_header(std::string_view key) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out(kExtraPrefix);
  // Read as unsigned so that bytes above 127 give valid indexes into hex. For example "a/b"
  // becomes "Impersonate-Extra-a%2Fb" ('/' is 0x2F), and "%" becomes "%25", which keeps it
  // distinct from an escape.
  for (unsigned char c : key) {
    if (header_name_char(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

void apply_impersonation(http::request<http::string_body>& req, const Impersonation& who) {
  if (who.user.empty() && who.uid.empty() && who.groups.empty() && who.extra.empty()) return;
  // One impersonation header from the caller blocks the whole configured set; otherwise the
  // caller's user could be sent with the configured groups. This must run before the inserts
  // below, which would match it too.
  if (has_impersonation(req)) return;
  if (!who.user.empty()) req.insert("Impersonate-User", who.user);
  if (!who.uid.empty()) req.insert("Impersonate-Uid", who.uid);
  // insert adds a further field where set would replace: groups "a" and "b" give two
  // Impersonate-Group headers. An extra key without values sends nothing.
  for (const auto& g : who.groups) req.insert("Impersonate-Group", g);
  for (const auto& [key, values] : who.extra) {
    auto name = impersonate_extra_header(key);
    for (const auto& v : values) req.insert(name, v);
  }
}

UserAgentWrapper::UserAgentWrapper(RoundTripperPtr next, std::string user_agent)
    : next_(std::move(next)), user_agent_(std::move(user_agent)) {}

asio::awaitable<Result<Reply>> UserAgentWrapper::async_round_trip(CallContext ctx, Request& req) {
  // Presence is what counts, so a user agent the caller set to an empty value is kept.
  if (req.message.count(http::field::user_agent) == 0) req.message.set(http::field::user_agent, user_agent_);
  co_return co_await next_->async_round_trip(std::move(ctx), req);
}

ImpersonationWrapper::ImpersonationWrapper(RoundTripperPtr next, Impersonation who)
    : next_(std::move(next)), who_(std::move(who)) {}

asio::awaitable<Result<Reply>> ImpersonationWrapper::async_round_trip(CallContext ctx, Request& req) {
  apply_impersonation(req.message, who_);
  co_return co_await next_->async_round_trip(std::move(ctx), req);
}

}  // namespace lumavane::kube
