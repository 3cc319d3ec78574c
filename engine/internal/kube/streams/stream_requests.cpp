/*
 * Translates exec, attach, port-forward and log requests into API server paths and query
 * parameters. The first three give a finished target string, while a log keeps path and query
 * apart for the REST client's streaming call.
 */
#include "kube/streams/stream_requests.hpp"

namespace lumavane::kube {

namespace {

Result<std::string> pod_subresource(const std::string& ns, const std::string& pod, const char* sub, const Query& q) {
  auto path = build_path(ResourcePath::core("pods").in(ns).named(pod).sub(sub));
  // An invalid name surfaces here as an error, before any target string exists.
  if (!path) return path.error();
  return *path + q.encoded();
}

// Only the streams asked for are named: the server's default for each is off.
void add_streams(Query& q, const ContainerStreams& s) {
  if (!s.container.empty()) q.add("container", s.container);
  if (s.input) q.add("stdin", "true");
  if (s.output) q.add("stdout", "true");
  // A terminal request with the other defaults therefore sends stdout=true and tty=true, but no
  // stderr.
  if (s.error_output && !s.tty) q.add("stderr", "true");
  if (s.tty) q.add("tty", "true");
}

}  // namespace

Result<std::string> exec_target(const ExecRequest& request) {
  Query q;
  // Each word becomes its own parameter, in order: "ls" and "-l" give command=ls and command=-l.
  for (const auto& word : request.command) q.add("command", word);
  add_streams(q, request);
  return pod_subresource(request.ns, request.pod, "exec", q);
}

Result<std::string> attach_target(const AttachRequest& request) {
  Query q;
  add_streams(q, request);
  return pod_subresource(request.ns, request.pod, "attach", q);
}

Result<std::string> port_forward_target(const std::string& ns, const std::string& pod, std::uint16_t port) {
  Query q;
  q.add("ports", std::to_string(port));
  return pod_subresource(ns, pod, "portforward", q);
}

ResourcePath log_path(const std::string& ns, const std::string& pod) {
  return ResourcePath::core("pods").in(ns).named(pod).sub("log");
}

Query log_query(const LogOptions& o) {
  Query q;
  if (!o.container.empty()) q.add("container", o.container);
  if (o.follow) q.add("follow", "true");
  if (o.previous) q.add("previous", "true");
  if (o.since_seconds) q.add("sinceSeconds", std::to_string(*o.since_seconds));
  // Tests whether a value is present, not its size, so a tail of 0 lines is still sent as
  // tailLines=0.
  if (o.tail_lines) q.add("tailLines", std::to_string(*o.tail_lines));
  if (o.timestamps) q.add("timestamps", "true");
  return q;
}

}  // namespace lumavane::kube
