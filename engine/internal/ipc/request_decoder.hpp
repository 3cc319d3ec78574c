#pragma once
// Decoding one input line into a Request without I/O. The line must be one
// JSON object; member names match without regard to letter case, unknown
// members are ignored, and a member of the wrong JSON type fails the line.
// "params" is not decoded: its span in the line is kept, so the handler gets
// the text byte for byte.

#include <string>
#include <string_view>

#include "errors/result.hpp"
#include "ipc/wire.hpp"

namespace lumavane::ipc {

// The JSON reader refuses a surrogate escape without its pair, which JSON
// itself allows. This copy of the text has each such escape written over with
// \uFFFD (an escape of the same length), so every offset still holds; the
// decoder reads the copy and cuts the id and params from the line as sent.
std::string mend_lone_surrogates(std::string_view text);

// The error's text is what follows "Invalid JSON: " in the -32700 reply.
Result<Request> decode_request(std::string_view line);

}  // namespace lumavane::ipc
