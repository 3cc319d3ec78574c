#include "kube/util/go_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace lumavane::kube {

namespace {

// The shortest decimal digits of `v` (not zero, finite) and where the
// decimal point falls: v = 0.DIGITS * 10^point.
template <class F>
void shortest_digits(F v, std::string& digits, int& point) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  digits.clear();
  for (char c : mantissa) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
}

}  // namespace

std::string go_format_float(double v, int bits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  std::string out = std::signbit(v) ? "-" : "";
  if (v == 0) return out + "0";
  std::string digits;
  int point = 0;
  if (bits == 32) {
    shortest_digits(static_cast<float>(std::fabs(v)), digits, point);
  } else {
    shortest_digits(std::fabs(v), digits, point);
  }
  const int exp = point - 1;
  const int n = static_cast<int>(digits.size());
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exp < 0 ? "e-" : "e+";
    const int mag = std::abs(exp);
    if (mag < 10) out += '0';
    out += std::to_string(mag);
    return out;
  }
  if (point > 0) {
    for (int i = 0; i < point; ++i) out += i < n ? digits[static_cast<std::size_t>(i)] : '0';
  } else {
    out += '0';
  }
  if (n > point) {
    out += '.';
    for (int i = point; i < n; ++i) out += i < 0 ? '0' : digits[static_cast<std::size_t>(i)];
  }
  return out;
}

}  // namespace lumavane::kube
