#pragma once
// Whether a failed open of a previous-instance log means there is no
// previous instance (answered as an empty log) rather than a real failure.

#include "errors/error.hpp"

namespace lumavane::stream {

// Only the API server's refusal naming the previous terminated container
// counts; a missing pod or namespace stays an error.
bool is_no_previous_container(const Error& open_failure);

}  // namespace lumavane::stream
