#pragma once
// Properties of the protobuf decoders (list answers, watch frames, the
// envelope and the pod row built from whatever message comes), shared by the
// fuzz target and the replay of its seeds.

#include <optional>
#include <string>
#include <string_view>

namespace lumavane::fuzz {

// Reads `input` as a list answer whole and in pieces, as a watch stream and
// as an envelope, building a row of every pod message met. Gives the first
// violation found (the two list readings disagree), or none; a crash or a
// sanitizer report is the other kind of failure.
std::optional<std::string> check_protobuf_decoding(std::string_view input);

}  // namespace lumavane::fuzz
