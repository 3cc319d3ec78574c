// Driving a forwarded port whose far end echoes: bulk throughput through one
// connection and the set-up time of fresh connections; and CPU time of a
// process, to show which process is the limit.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumavane::bench {

// Sends `total` bytes to 127.0.0.1:`port` while reading them back; MB/s
// (MiB per second). Throws when the echo ends early.
double echo_rate(std::uint16_t port, std::size_t total);

// For each of `count` connections made one after the other: connect, send
// one byte, read it back, close; milliseconds each.
std::vector<double> connection_setups(std::uint16_t port, int count);

// User plus system CPU seconds the process has used so far; -1 when unreadable.
double cpu_seconds(pid_t pid);

}  // namespace lumavane::bench
