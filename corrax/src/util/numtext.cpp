// Reading and writing numbers as text: from_chars and to_chars, with our own signs, "inf",
// "NaN", out-of-range reads and the placing of the decimal point.
#include "corrax/src/util/numtext.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace corrax {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Shape of a decimal numeral after its sign, found while checking it.
struct Numeral {
  bool ok = false;
  long long magnitude = 0;  // decimal exponent of the first non-zero digit, roughly
  bool all_zero = true;
};

Numeral scan_numeral(std::string_view s) {
  Numeral n;
  std::size_t i = 0;
  std::size_t digits = 0;
  long long int_digits = 0;     // significant digits before the point
  long long leading_zeros = 0;  // zeros after the point before the first non-zero digit
  while (i < s.size() && is_digit(s[i])) {
    if (s[i] != '0' || !n.all_zero) {
      n.all_zero = false;
      ++int_digits;
    }
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      if (n.all_zero && s[i] == '0') ++leading_zeros;
      if (s[i] != '0') n.all_zero = false;
      ++i;
      ++digits;
    }
  }
  // a digit on either side of the point will do: ".5" and "5." are numbers, "." is not
  if (digits == 0) return n;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::size_t exp_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i, ++exp_digits) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exp_digits == 0) return n;
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return n;
  n.ok = true;
  n.magnitude = exponent + (int_digits > 0 ? int_digits : -leading_zeros);
  return n;
}

}  // namespace

std::optional<double> read_number(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (body == "inf") return sign * std::numeric_limits<double>::infinity();
  if (body == "NaN") return std::numeric_limits<double>::quiet_NaN();
  const Numeral numeral = scan_numeral(body);
  if (!numeral.ok) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched: decide between overflow and underflow
    value = numeral.magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::string_view number_error(std::string_view text) {
  return text.empty() ? "cannot parse float from empty string" : "invalid float literal";
}

std::string write_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return "0";
  // shortest round-trip digits come from the scientific form: d.ddde±x
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = sci.find('e');
  std::string digits;
  digits.reserve(e);
  for (std::size_t i = 0; i < e; ++i) {
    if (sci[i] != '.') digits.push_back(sci[i]);
  }
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

  std::string out;
  if (value < 0) out.push_back('-');
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else if (point >= count) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

std::string size_text(std::size_t bytes) {
  constexpr struct {
    std::size_t bytes;
    const char* name;
  } units[] = {{std::size_t{1} << 30, "GiB"}, {std::size_t{1} << 20, "MiB"}, {1024, "KiB"}};
  for (const auto& unit : units) {
    if (bytes != 0 && bytes % unit.bytes == 0) {
      return fmt::format("{} {}", fmt::group_digits(bytes / unit.bytes), unit.name);
    }
  }
  return fmt::format("{} {}", fmt::group_digits(bytes), bytes == 1 ? "byte" : "bytes");
}

}  // namespace corrax
