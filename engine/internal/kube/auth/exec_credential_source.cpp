#include "kube/auth/exec_credential_source.hpp"

#include <unistd.h>

#include <chrono>
#include <map>

#include <fmt/format.h>

#include "kube/auth/exec_credential.hpp"
#include "kube/auth/run_program.hpp"

extern char** environ;

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {

bool same_credential(const Credential& a, const Credential& b) {
  return a.bearer_token == b.bearer_token && a.client_cert_pem == b.client_cert_pem &&
         a.client_key_pem == b.client_key_pem;
}

bool expired(const Credential& c) { return c.expiry && std::chrono::system_clock::now() >= *c.expiry; }

}  // namespace

Result<std::shared_ptr<ExecCredentialSource>> ExecCredentialSource::create(ExecPluginSpec spec) {
  if (auto st = validate_exec_plugin_spec(spec); !st) return st.error();
  return std::shared_ptr<ExecCredentialSource>(new ExecCredentialSource(std::move(spec)));
}

std::vector<std::string> ExecCredentialSource::environment() const {
  std::map<std::string, std::string> merged;
  std::vector<std::string> order;
  auto put = [&](std::string name, std::string value) {
    if (merged.find(name) == merged.end()) order.push_back(name);
    merged[name] = std::move(value);
  };
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    put(entry.substr(0, eq), entry.substr(eq + 1));
  }
  for (const auto& [name, value] : spec_.env) put(name, value);
  // The engine has no terminal to lend a plugin.
  put("KUBERNETES_EXEC_INFO", exec_info_json(spec_, false));
  std::vector<std::string> env;
  env.reserve(order.size());
  for (const auto& name : order) env.push_back(name + "=" + merged[name]);
  return env;
}

asio::awaitable<Result<Credential>> ExecCredentialSource::async_run(CallContext ctx) {
  const std::string what = fmt::format("exec credential plugin \"{}\"", spec_.command);
  if (spec_.interactive_mode == ExecInteractiveMode::always) {
    co_return Error(what + " needs an interactive terminal (interactiveMode Always), which the engine cannot give it");
  }
  auto output = co_await async_run_program(ctx, spec_.command, spec_.args, environment(), spec_.max_output);
  if (!output) {
    if (output.error().is(RunProgramErrc::not_found)) {
      std::string text = what + " was not found";
      if (!spec_.install_hint.empty()) text += "\n\n" + spec_.install_hint;
      co_return Error::wrap(std::move(output).error(), text);
    }
    co_return Error::wrap(std::move(output).error(), what + " did not complete");
  }
  if (output->exit_code != 0) co_return Error(fmt::format("{} failed with exit code {}", what, output->exit_code));
  auto cred = parse_exec_credential(output->out, spec_.api_version);
  if (!cred) co_return Error::wrap(std::move(cred).error(), what + " gave an unusable answer");
  co_return cred;
}

asio::awaitable<Result<Credential>> ExecCredentialSource::async_credential(CallContext ctx) {
  for (;;) {
    std::shared_ptr<CredentialFlight> flight;
    bool leading = false;
    {
      std::lock_guard lock(mu_);
      if (cached_ && !expired(*cached_)) co_return *cached_;
      if (!flight_) {
        flight_ = std::make_shared<CredentialFlight>();
        leading = true;
      }
      flight = flight_;
    }

    if (leading) {
      auto result = co_await async_run(ctx);
      // Only a run its starter gave up on ends with a deadline or cancellation.
      bool abandoned = !result && is_deadline_or_cancel(result.error());
      {
        std::lock_guard lock(mu_);
        if (flight_ == flight) flight_.reset();
        if (result) cached_ = *result;
      }
      flight->finish({result, abandoned});
      co_return result;
    }

    auto outcome = co_await flight->async_wait(ctx);
    if (!outcome) {
      if (auto e = ctx.err()) co_return *e;
      co_return cancelled_error();
    }
    if (outcome->abandoned && !ctx.done()) continue;
    co_return outcome->result;
  }
}

bool ExecCredentialSource::invalidate(const Credential& used) {
  std::lock_guard lock(mu_);
  if (cached_ && same_credential(*cached_, used)) cached_.reset();
  // Either the next request runs the plugin again, or someone already did
  // and a newer credential is cached: a retry may differ in both cases.
  return true;
}

}  // namespace lumavane::kube
