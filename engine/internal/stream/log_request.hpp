#pragma once
// What a live log stream asks for, read from its query.

#include <cstdint>
#include <string>

#include "kube/streams/stream_requests.hpp"
#include "stream/query_values.hpp"

namespace lumavane::stream {

struct LogStreamRequest {
  std::string context;  // "" for the current context
  std::string namespace_name;
  std::string pod;
  std::string container;  // "" leaves the choice to the API server
  std::int64_t tail_lines = 500;
  bool timestamps = false;
  bool follow = false;
  bool previous = false;

  kube::LogOptions log_options() const;
};

inline constexpr std::int64_t kDefaultTailLines = 500;

// "tailLines" counts only as a base-10 integer above 0, else the default;
// the three switches are on only for exactly "true".
LogStreamRequest read_log_request(const QueryValues& query);

}  // namespace lumavane::stream
