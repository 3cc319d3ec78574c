// "pods.list" through the development bridge: a new bridge (and so a new
// supervisor and engine) per call, one HTTP round trip timed from the
// request's first byte to the answer's last.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumavane::bench {

struct BridgeRun {
  double ms = -1;
  std::size_t body_bytes = 0;
  long peak_rss_kb = 0;         // the bridge
  long engine_peak_rss_kb = 0;  // the engine its supervisor runs
  std::string why;              // when ms < 0
};

// `params` is the JSON text of the call's params.
BridgeRun bridge_pods_list(const std::string& bridge, const std::string& engine, const std::string& params);

}  // namespace lumavane::bench
