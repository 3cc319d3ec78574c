#pragma once
// JSON text with the members of every object in ascending byte order of their
// names, written in one pass over the text without building a tree: objects
// whose members are out of order are rearranged in the output where they lie,
// so a reply costs its text once more plus small tables per open object.
//
// Accepts exactly what boost::json::parse accepts (same options and limits,
// same error codes). Strings come out as boost::json::serialize writes them;
// numbers keep the text they arrived with. A name given twice keeps its last
// value, as a parsed object does.

#include <boost/system/error_code.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace lumavane::supervisor {

// Room left after every written text, so an answer can be written around it
// where it lies (framework::json_within) instead of in a copy.
inline constexpr std::size_t envelope_room = 64;

// Compact JSON text of `text` with sorted members; empty and `ec` set when
// `text` is not one JSON value.
std::string sorted_json(std::string_view text, boost::system::error_code& ec);

struct SortedMember {
  std::string name;  // decoded
  std::string json;  // the value's compact text, members sorted
};

// The members of a top-level object, in name order, each value written on
// its own so a reply's result can be handed on without the envelope around it.
struct TopLevelMembers {
  bool is_object = false;
  std::vector<SortedMember> members;

  SortedMember* find(std::string_view name);
};

TopLevelMembers sorted_top_level_members(std::string_view text, boost::system::error_code& ec);

}  // namespace lumavane::supervisor
