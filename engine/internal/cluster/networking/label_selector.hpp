#pragma once
// Label selectors ({matchLabels, matchExpressions}) as the API server reads
// them: the validity rules of label keys and values, and matching against
// an object's labels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "cluster/rows/row_fields.hpp"

namespace lumavane::cluster::networking {

bool valid_label_key(std::string_view key);
bool valid_label_value(std::string_view value);

struct LabelRequirement {
  enum class Op { equals, in, not_in, exists, does_not_exist };
  std::string key;
  Op op = Op::equals;
  std::vector<std::string> values;
};

struct LabelSelector {
  std::vector<LabelRequirement> requirements;  // all must hold; none selects everything
};

// nullopt when the selector is not a valid one (a bad key or value, an
// unknown operator, values where none belong or none where they must).
std::optional<LabelSelector> parse_label_selector(const boost::json::value& selector);

bool selector_matches(const LabelSelector& selector, const rows::StringMap& labels);

}  // namespace lumavane::cluster::networking
