#pragma once
// Splits the bytes read from an inotify descriptor into the names the
// events carry. Pure, so the record layout is tested without a file system.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace lumavane::kubewatch {

struct InotifyBatch {
  std::vector<std::string> names;  // base names of the changed entries
  bool overflow = false;           // the kernel dropped events
  bool watch_gone = false;         // the directory was removed or unmounted
};

InotifyBatch parse_inotify_events(std::span<const std::byte> bytes);

}  // namespace lumavane::kubewatch
