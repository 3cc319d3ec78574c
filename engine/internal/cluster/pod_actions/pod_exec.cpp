/*
 * Runs a command in a pod's container over a Kubernetes exec stream and turns the outcome into
 * output text plus an exit code. async_ExecPod settles the container and the command, then opens
 * one stream client that its attempts share. Each attempt goes through async_executeInContainer,
 * which separates an error, where nothing ran, from an ExecAttempt, whose failure field tells the
 * loop whether the shell was missing. The first attempt's result is kept to the end, since it
 * becomes the answer when no fallback starts.
 */
#include "cluster/pod_actions/pod_exec.hpp"

#include <algorithm>

#include <boost/asio/this_coro.hpp>

#include "cluster/pod_actions/exec_fallback.hpp"
#include "cluster/pod_actions/minimal_image_help.hpp"
#include "kube/rest/resource_path.hpp"
#include "kube/rest/server_messages.hpp"
#include "kube/streams/exec_command.hpp"

namespace lumavane::pod_actions {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

// Gives one entry per element of spec.containers, in order, with an empty string for an element
// that has no name. A pod without that array gives an empty list, so callers must check before
// taking the front.
std::vector<std::string> container_names(const bj::value& pod) {
  std::vector<std::string> names;
  const auto* spec = pod.is_object() ? pod.get_object().if_contains("spec") : nullptr;
  const auto* list = spec && spec->is_object() ? spec->get_object().if_contains("containers") : nullptr;
  if (!list || !list->is_array()) return names;
  for (const auto& c : list->get_array()) {
    const auto* name = c.is_object() ? c.get_object().if_contains("name") : nullptr;
    names.push_back(name && name->is_string() ? std::string(name->get_string()) : std::string());
  }
  return names;
}

// The text of e is read for stderr before e is moved into failure; swapping those steps would read
// a moved-from error. Exit code 1 is fixed here, so an attempt with a failure never looks like
// success.
ExecAttempt failed_attempt(Error e, std::string out, std::string err) {
  ExecAttempt a;
  a.result.stdout_text = std::move(out);
  a.result.stderr_text = err.empty() ? e.text() : std::move(err);
  a.result.exitCode = 1;
  a.failure = std::move(e);
  return a;
}

// Only the runtime's refusal to start the program counts: a shell that ran
// and printed "not found" did start.
bool shell_missing(const ExecAttempt& a) { return a.failure && kube::says_binary_missing(*a.failure); }

}  // namespace

asio::awaitable<Result<ExecAttempt>> async_executeInContainer(CallContext ctx, kube::StreamClient& client,
                                                              std::string ns, std::string pod, std::string container,
                                                              std::vector<std::string> command) {
  kube::ExecRequest request;
  request.ns = std::move(ns);
  request.pod = std::move(pod);
  request.container = std::move(container);
  request.command = std::move(command);
  std::string no_input;
  auto ran = co_await kube::async_exec_collect(std::move(ctx), client, std::move(request), std::move(no_input));
  // No command ran: the pod, the container, the request or the connection
  // failed, which the caller must tell from a command that exited non-zero.
  if (!ran) co_return std::move(ran).error();
  auto& r = *ran;
  if (r.status.error) {
    co_return failed_attempt(std::move(*r.status.error), std::move(r.output), std::move(r.error_output));
  }
  ExecAttempt a;
  a.result.stdout_text = std::move(r.output);
  a.result.stderr_text = std::move(r.error_output);
  // A stream that ends without an exit code counts as 1, so it cannot pass for success.
  a.result.exitCode = r.status.exit_code.value_or(1);
  // A silent failure still gets a message: exit code 3 with empty stderr reads "command terminated
  // with exit code 3".
  if (a.result.exitCode != 0 && a.result.stderr_text.empty()) {
    a.result.stderr_text = "command terminated with exit code " + std::to_string(a.result.exitCode);
  }
  co_return a;
}

asio::awaitable<Result<ExecPodResult>> async_ExecPod(cluster::Manager& manager, CallContext ctx, ExecPodParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();

  const auto pod_path = kube::ResourcePath::core("pods").in(params.ns).named(params.podName);
  // Stays empty when the caller names the container, which saves a read unless the help text at
  // the end needs the pod.
  std::optional<bj::value> pod;
  std::string container = params.container;
  if (container.empty()) {
    auto read = co_await client->client->async_get(ctx, pod_path);
    if (!read) co_return Error::wrap(std::move(read).error(), "pod " + params.podName + " not found");
    pod = std::move(*read);
    auto names = container_names(*pod);
    if (!names.empty()) container = names.front();
  }
  std::vector<std::string> command = params.command.empty() ? default_exec_command() : params.command;

  // One stream client for every attempt, bounded only by the call's deadline.
  auto streams = kube::StreamClient::create(co_await asio::this_coro::executor, client->config);
  if (!streams) co_return Error::wrap(std::move(streams).error(), "failed to create SPDY executor");

  auto ran_first = co_await async_executeInContainer(ctx, **streams, params.ns, params.podName, container, command);
  if (!ran_first) co_return std::move(ran_first).error();
  auto& first = *ran_first;
  // Both conditions must hold to go on: a command that started is answered as it is, even with a
  // non-zero exit, and so is a missing binary the fallback does not cover.
  if (!shell_missing(first) || !allows_shell_fallback(command)) co_return std::move(first.result);

  for (auto& candidate : shell_fallback_candidates(command)) {
    auto next =
        co_await async_executeInContainer(ctx, **streams, params.ns, params.podName, container, std::move(candidate));
    // The first candidate that starts wins, whatever its exit code. One that returns an error is
    // passed over like one with a missing shell, so a later candidate still gets its turn.
    if (next && !shell_missing(*next)) co_return std::move(next->result);
  }

  // A failed read is ignored here: it only leaves the list of other containers empty, and the help
  // is still given.
  if (!pod) {
    auto read = co_await client->client->async_get(ctx, pod_path);
    if (read) pod = std::move(*read);
  }
  std::vector<std::string> others;
  if (pod) {
    for (auto& name : container_names(*pod)) {
      if (name != container) others.push_back(std::move(name));
    }
  }
  // Stdout and exit code 1 come from the first attempt; only its stderr is replaced by the help.
  ExecPodResult answer = std::move(first.result);
  answer.stderr_text = minimal_image_help(container, params.ns, params.podName, others);
  co_return answer;
}

}  // namespace lumavane::pod_actions
