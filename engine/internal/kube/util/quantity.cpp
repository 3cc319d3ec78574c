#include "kube/util/quantity.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <optional>

namespace lumavane::kube {

namespace {

__extension__ using Int = __int128;

// More significant digits than this cannot be held exactly; real quantities
// never come close.
constexpr std::size_t max_digits = 30;

struct Suffix {
  std::string_view text;
  QuantityFormat format;
  int exp10;
  int exp2;
};

constexpr std::array<Suffix, 16> suffixes{{
    {"n", QuantityFormat::decimal_si, -9, 0},
    {"u", QuantityFormat::decimal_si, -6, 0},
    {"m", QuantityFormat::decimal_si, -3, 0},
    {"", QuantityFormat::decimal_si, 0, 0},
    {"k", QuantityFormat::decimal_si, 3, 0},
    {"M", QuantityFormat::decimal_si, 6, 0},
    {"G", QuantityFormat::decimal_si, 9, 0},
    {"T", QuantityFormat::decimal_si, 12, 0},
    {"P", QuantityFormat::decimal_si, 15, 0},
    {"E", QuantityFormat::decimal_si, 18, 0},
    {"Ki", QuantityFormat::binary_si, 0, 10},
    {"Mi", QuantityFormat::binary_si, 0, 20},
    {"Gi", QuantityFormat::binary_si, 0, 30},
    {"Ti", QuantityFormat::binary_si, 0, 40},
    {"Pi", QuantityFormat::binary_si, 0, 50},
    {"Ei", QuantityFormat::binary_si, 0, 60},
}};

std::optional<Suffix> parse_suffix(std::string_view s) {
  for (const auto& suffix : suffixes) {
    if (suffix.text == s) return suffix;
  }
  if (s.size() >= 2 && (s[0] == 'e' || s[0] == 'E')) {
    std::string_view digits = s.substr(1);
    if (digits[0] == '+') digits.remove_prefix(1);
    int exp = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exp);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    // Beyond this no value fits the nano-unit range anyway.
    if (exp < -100 || exp > 100) return std::nullopt;
    return Suffix{s, QuantityFormat::decimal_exponent, exp, 0};
  }
  return std::nullopt;
}

Int pow10(int n) {
  Int r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

bool mul_checked(Int& v, Int by) { return !__builtin_mul_overflow(v, by, &v); }

std::string to_text(Int v) {
  if (v == 0) return "0";
  bool negative = v < 0;
  std::string digits;
  while (v != 0) {
    int d = static_cast<int>(v % 10);
    digits.push_back(static_cast<char>('0' + (d < 0 ? -d : d)));
    v /= 10;
  }
  if (negative) digits.push_back('-');
  return std::string(digits.rbegin(), digits.rend());
}

Error format_error(std::string_view text) { return Error("invalid quantity \"" + std::string(text) + "\""); }

}  // namespace

Result<Quantity> Quantity::parse(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::size_t pos = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
  std::string_view whole = s.substr(0, pos);
  std::string_view fraction;
  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    fraction = s.substr(start, pos - start);
  }
  if (whole.empty() && fraction.empty()) return format_error(text);
  auto suffix = parse_suffix(s.substr(pos));
  if (!suffix) return format_error(text);

  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (whole.size() + fraction.size() > max_digits)
    return Error("quantity has too many digits: \"" + std::string(text) + "\"");

  Int v = 0;
  for (char c : whole) v = v * 10 + (c - '0');
  for (char c : fraction) v = v * 10 + (c - '0');

  Error too_large("quantity is too large: \"" + std::string(text) + "\"");
  if (suffix->exp2 > 0 && !mul_checked(v, Int(1) << suffix->exp2)) return too_large;
  int scale = suffix->exp10 - static_cast<int>(fraction.size()) + 9;
  if (scale >= 0) {
    if (v != 0 && (scale > 38 || !mul_checked(v, pow10(scale)))) return too_large;
  } else if (v != 0) {
    // Finer than a nano unit: round up to the next one.
    if (-scale > 38) {
      v = 1;
    } else {
      Int unit = pow10(-scale);
      v = v / unit + (v % unit != 0 ? 1 : 0);
    }
  }
  return Quantity(negative ? -v : v, suffix->format);
}

std::int64_t Quantity::scaled_up(Nanos unit) const {
  Int magnitude = nanos_ < 0 ? -nanos_ : nanos_;
  Int whole = magnitude / unit + (magnitude % unit != 0 ? 1 : 0);
  constexpr Int max = std::numeric_limits<std::int64_t>::max();
  if (whole > max) whole = max;
  return static_cast<std::int64_t>(nanos_ < 0 ? -whole : whole);
}

std::int64_t Quantity::milli_value() const { return scaled_up(1'000'000); }

std::int64_t Quantity::value() const { return scaled_up(1'000'000'000); }

std::string Quantity::canonical() const {
  if (nanos_ == 0) return "0";
  const Int billion = 1'000'000'000;
  QuantityFormat format = format_;
  if (format == QuantityFormat::binary_si) {
    bool small = nanos_ > -1024 * billion && nanos_ < 1024 * billion;
    if (small || nanos_ % billion != 0) format = QuantityFormat::decimal_si;
  }

  if (format == QuantityFormat::binary_si) {
    static constexpr std::array<std::string_view, 7> binary{"", "Ki", "Mi", "Gi", "Ti", "Pi", "Ei"};
    Int units = nanos_ / billion;
    std::size_t exp = 0;
    while (exp + 1 < binary.size() && units % 1024 == 0) {
      units /= 1024;
      ++exp;
    }
    return to_text(units) + std::string(binary[exp]);
  }

  Int mantissa = nanos_;
  int exp = -9;
  while (mantissa % 10 == 0) {
    mantissa /= 10;
    ++exp;
  }
  // Exponents step by three, rounding the exponent down keeps the mantissa whole.
  int rem = ((exp % 3) + 3) % 3;
  mantissa *= pow10(rem);
  exp -= rem;

  if (format == QuantityFormat::decimal_exponent) {
    return exp == 0 ? to_text(mantissa) : to_text(mantissa) + "e" + std::to_string(exp);
  }
  if (exp > 18) {
    // "E" is the largest decimal suffix; keep it and widen the mantissa.
    mantissa *= pow10(exp - 18);
    exp = 18;
  }
  static constexpr std::array<std::string_view, 10> decimal{"n", "u", "m", "", "k", "M", "G", "T", "P", "E"};
  return to_text(mantissa) + std::string(decimal[static_cast<std::size_t>((exp + 9) / 3)]);
}

}  // namespace lumavane::kube
