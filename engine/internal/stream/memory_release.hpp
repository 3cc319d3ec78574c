#pragma once
// The allocator keeps what hundreds of closed streams used; an engine that
// runs all day should shrink back once the user closed them.

namespace lumavane::stream {

// Returns free heap pages to the system where the allocator can (glibc).
void release_free_memory();

}  // namespace lumavane::stream
