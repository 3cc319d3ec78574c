#pragma once
// What a container stream asks for, and the request target each becomes:
// the path built by the one path builder (every name validated and escaped)
// and the options as query parameters, as the API server reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors/result.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::kube {

// The streams of one container that exec and attach connect to.
struct ContainerStreams {
  std::string ns;
  std::string pod;
  std::string container;     // "" leaves the choice to the server (pods of one container)
  bool input = false;        // standard input
  bool output = true;        // standard output
  bool error_output = true;  // standard error; with a terminal it is part of the output and not asked for
  bool tty = false;
};

struct ExecRequest : ContainerStreams {
  std::vector<std::string> command;  // the program and its arguments, run without a shell
};

using AttachRequest = ContainerStreams;

struct LogOptions {
  std::string container;                      // "" leaves the choice to the server
  std::optional<std::int64_t> tail_lines;     // the last lines only
  std::optional<std::int64_t> since_seconds;  // lines newer than this
  bool timestamps = false;                    // the server puts an RFC 3339 time before each line
  bool previous = false;                      // the previous, terminated instance of the container
  bool follow = false;                        // keep the stream open for new lines
};

// "/api/v1/namespaces/<ns>/pods/<pod>/exec?command=...&container=...&stdin=true..."
Result<std::string> exec_target(const ExecRequest& request);
Result<std::string> attach_target(const AttachRequest& request);
// "/api/v1/namespaces/<ns>/pods/<pod>/portforward?ports=<port>"
Result<std::string> port_forward_target(const std::string& ns, const std::string& pod, std::uint16_t port);
// The path of the log and its query.
ResourcePath log_path(const std::string& ns, const std::string& pod);
Query log_query(const LogOptions& options);

}  // namespace lumavane::kube
