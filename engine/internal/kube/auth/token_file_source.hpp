#pragma once
// A bearer token kept in a file (tokenFile), such as a projected service
// account token that its owner replaces from time to time. The file is read
// again whenever it changed since the last read (size, modification time or
// the file itself), so a rotated token is used from the next request on.

#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

class TokenFileSource : public CredentialSource {
 public:
  explicit TokenFileSource(std::string path) : path_(std::move(path)) {}

  boost::asio::awaitable<Result<Credential>> async_credential(CallContext ctx) override;
  // Reads the file again; true when it now holds another token.
  bool invalidate(const Credential& used) override;

  // The token as the file holds it now (surrounding white space removed).
  Result<Credential> current();

  const std::string& path() const { return path_; }

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
  };
  static bool same(const Stamp& a, const Stamp& b);

  const std::string path_;
  std::mutex mu_;
  std::optional<Stamp> stamp_;
  std::string token_;
};

}  // namespace lumavane::kube
