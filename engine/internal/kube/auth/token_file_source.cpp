#include "kube/auth/token_file_source.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lumavane::kube {

namespace {

Error system_error(int err, const std::string& what) {
  return Error::wrap(Error::from_code(std::error_code(err, std::generic_category())), what);
}

std::string trim(std::string s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

bool TokenFileSource::same(const Stamp& a, const Stamp& b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec;
}

Result<Credential> TokenFileSource::current() {
  std::lock_guard lock(mu_);
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return system_error(errno, "reading token file " + path_);
  Stamp now{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  if (!stamp_ || !same(*stamp_, now)) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return system_error(errno, "reading token file " + path_);
    std::ostringstream text;
    text << in.rdbuf();
    std::string token = trim(text.str());
    if (token.empty()) return Error("token file " + path_ + " is empty");
    token_ = std::move(token);
    stamp_ = now;
  }
  Credential cred;
  cred.bearer_token = token_;
  return cred;
}

boost::asio::awaitable<Result<Credential>> TokenFileSource::async_credential(CallContext ctx) {
  if (auto e = ctx.err()) co_return *e;
  co_return current();
}

bool TokenFileSource::invalidate(const Credential& used) {
  auto now = current();
  return now.ok() && now->bearer_token != used.bearer_token;
}

}  // namespace lumavane::kube
