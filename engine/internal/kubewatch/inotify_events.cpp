#include "kubewatch/inotify_events.hpp"

#include <cstring>

#include <sys/inotify.h>

namespace lumavane::kubewatch {

InotifyBatch parse_inotify_events(std::span<const std::byte> bytes) {
  InotifyBatch batch;
  std::size_t at = 0;
  while (at + sizeof(inotify_event) <= bytes.size()) {
    inotify_event ev;
    std::memcpy(&ev, bytes.data() + at, sizeof ev);
    std::size_t end = at + sizeof(inotify_event) + ev.len;
    if (end > bytes.size()) break;  // a truncated record: never produced by the kernel
    if (ev.mask & IN_Q_OVERFLOW) batch.overflow = true;
    if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) batch.watch_gone = true;
    if (ev.len > 0) {
      const char* name = reinterpret_cast<const char*>(bytes.data() + at + sizeof(inotify_event));
      batch.names.emplace_back(name, strnlen(name, ev.len));
    }
    at = end;
  }
  return batch;
}

}  // namespace lumavane::kubewatch
