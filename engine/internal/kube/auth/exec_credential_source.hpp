#pragma once
// Credentials from an exec plugin. The answer is cached until its
// expirationTimestamp (for good when it has none); requests that need a
// credential while a run is going on wait for that run instead of starting
// their own. After a 401 the credential is dropped only when it is still the
// cached one, so a burst of failed requests re-runs the plugin once.
//
// Each run gets the engine's environment plus the configured entries and
// KUBERNETES_EXEC_INFO, reads nothing from the engine's standard input, and
// is killed when the deadline of the request that started it passes. The
// plugin's output is never logged nor put into an error text; its standard
// error is discarded.

#include <memory>
#include <mutex>
#include <optional>

#include "kube/auth/credential_flight.hpp"
#include "kube/auth/exec_plugin_spec.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

class ExecCredentialSource : public CredentialSource {
 public:
  // Fails when validate_exec_plugin_spec rejects the spec.
  static Result<std::shared_ptr<ExecCredentialSource>> create(ExecPluginSpec spec);

  // Runs on the caller's executor, which must be a strand or single-threaded.
  boost::asio::awaitable<Result<Credential>> async_credential(CallContext ctx) override;
  bool invalidate(const Credential& used) override;

  const ExecPluginSpec& spec() const { return spec_; }

 private:
  explicit ExecCredentialSource(ExecPluginSpec spec) : spec_(std::move(spec)) {}
  boost::asio::awaitable<Result<Credential>> async_run(CallContext ctx);
  std::vector<std::string> environment() const;

  const ExecPluginSpec spec_;
  std::mutex mu_;
  std::optional<Credential> cached_;
  std::shared_ptr<CredentialFlight> flight_;
};

}  // namespace lumavane::kube
