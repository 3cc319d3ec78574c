#pragma once
// One Hubble flow, as its JSON rendering reads, turned into a summary row.
// Pure functions.

#include <initializer_list>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "cluster/hubble/records.hpp"

namespace lumavane::cluster::hubble {

// The member when it is an object, else null; `object` may be null.
const boost::json::object* nestedMap(const boost::json::object* object, std::string_view key);
// A string member as it is, a number as a whole number, anything else "".
std::string nestedString(const boost::json::object* object, std::string_view key);
// The first text that is not blank (returned as it is), or "".
std::string firstNonEmpty(std::initializer_list<std::string_view> texts);

HubbleFlowSummary summarizeHubbleFlow(const boost::json::object& flow, std::string json_text);

}  // namespace lumavane::cluster::hubble
