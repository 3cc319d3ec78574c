#pragma once
// Memory a burst freed goes back to the system. The C library keeps what is
// freed in its arenas for reuse, so without this the engine's resident size
// stays near the peak of its last burst (thousands of watches, a huge line,
// a large list) for as long as it runs.

#include <boost/asio/any_io_executor.hpp>

namespace lumavane::engine {

// Large blocks get mappings of their own, unmapped as they are freed, and
// the top of the heap is given back sooner. Called once, before any thread
// starts.
void tune_allocator();

// Every few seconds, when the arenas hold much free memory, hands it back.
// Runs on `executor` until the executor stops.
void start_memory_return(const boost::asio::any_io_executor& executor);

}  // namespace lumavane::engine
