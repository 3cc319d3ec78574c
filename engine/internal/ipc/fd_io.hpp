#pragma once
// Blocking reads and writes on file descriptors that survive signals and
// short writes.

#include <cstddef>
#include <span>
#include <string_view>
#include <system_error>

namespace lumavane::ipc {

// Bytes read (0 at end of input), or the error.
std::size_t read_some(int fd, std::span<char> into, std::error_code& ec);

// Writes all of `bytes`; stops at the first error.
std::error_code write_all(int fd, std::string_view bytes);
// Writes all the pieces in order, gathered into as few writes as the system allows.
std::error_code write_all(int fd, std::span<const std::string_view> pieces);

}  // namespace lumavane::ipc
