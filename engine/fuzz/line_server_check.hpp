#pragma once
// Properties the fuzz targets check, shared with the replay test so that the
// seed corpus runs in every build.

#include <optional>
#include <string>
#include <string_view>

namespace lumavane::fuzz {

// Decodes one line and compares the result with a full parse of the same
// text. Gives the first violation found, or none.
std::optional<std::string> check_request_decoding(std::string_view line);

// Runs a whole input stream through a line server and checks that each
// non-empty line was answered with one well-formed reply, or deliberately
// not answered. Gives the first violation found, or none.
std::optional<std::string> check_line_server(std::string_view input);

}  // namespace lumavane::fuzz
