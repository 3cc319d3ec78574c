#pragma once
// The query of a request target, read as form values: pairs split at "&",
// key and value at the first "=", "+" is a space and percent escapes are
// decoded. A key given twice yields its first value; a pair with a broken
// escape is skipped. Safe for every byte string.

#include <optional>
#include <string>
#include <string_view>

namespace lumavane::stream {

// The first value of `key` in `query` (the text after "?"); none when the key
// is absent, empty for a key without "=".
std::optional<std::string> form_value(std::string_view query, std::string_view key);

class QueryValues {
 public:
  // A target that is no acceptable request target reads as an empty query.
  explicit QueryValues(std::string_view target);

  // The first value of `key`; empty when the key is absent.
  std::string get(std::string_view key) const;

 private:
  std::string query_;
};

}  // namespace lumavane::stream
