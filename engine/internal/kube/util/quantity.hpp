#pragma once
// Kubernetes resource quantities ("250m", "1.5", "128Mi", "1e3"): parsed
// exactly down to the nano unit, converted to whole millicores or whole bytes
// with any fraction counting as one more unit, and written in the canonical
// text the API server itself uses.

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/result.hpp"

namespace lumavane::kube {

// How a quantity was written; the canonical text keeps the family.
enum class QuantityFormat {
  decimal_si,        // n, u, m, "", k, M, G, T, P, E
  binary_si,         // Ki, Mi, Gi, Ti, Pi, Ei
  decimal_exponent,  // 1e3, 2E-3
};

class Quantity {
 public:
  Quantity() = default;

  // Parses a quantity text; no white space is allowed. Values finer than
  // one nano unit round up to it, as the API server does.
  static Result<Quantity> parse(std::string_view text);

  // Whole thousandths of a unit (millicores for CPU), a fraction counting as
  // one more; saturates at the int64 range.
  std::int64_t milli_value() const;
  // Whole units (bytes for memory), a fraction counting as one more;
  // saturates at the int64 range.
  std::int64_t value() const;

  // The canonical text: no fractional digits, the largest suffix of the
  // written family that keeps the value exact ("1.5" reads "1500m", "1.5Gi"
  // reads "1536Mi"); binary values below 1024 or with a fraction are written
  // with decimal suffixes.
  std::string canonical() const;

  bool is_zero() const { return nanos_ == 0; }
  // Equal amounts, however written ("1Gi" and "1024Mi", "0.5" and "500m").
  bool same_amount(const Quantity& other) const { return nanos_ == other.nanos_; }
  QuantityFormat format() const { return format_; }

 private:
  __extension__ using Nanos = __int128;
  Quantity(Nanos nanos, QuantityFormat format) : nanos_(nanos), format_(format) {}
  std::int64_t scaled_up(Nanos unit) const;

  Nanos nanos_ = 0;
  QuantityFormat format_ = QuantityFormat::decimal_si;
};

}  // namespace lumavane::kube
