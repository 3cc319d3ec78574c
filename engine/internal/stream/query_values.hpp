#pragma once
// The query of a request target, read as form values: "+" is a space and
// percent escapes are decoded. A key given twice yields its first value.

#include <string>
#include <string_view>

namespace lumavane::stream {

class QueryValues {
 public:
  // A target whose query cannot be parsed reads as an empty query.
  explicit QueryValues(std::string_view target);

  // The first value of `key`; empty when the key is absent.
  std::string get(std::string_view key) const;

 private:
  std::string query_;
  bool valid_ = false;
};

}  // namespace lumavane::stream
