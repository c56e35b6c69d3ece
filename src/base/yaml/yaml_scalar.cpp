// YAML scalar resolution for the record readers (null, booleans, numbers).
#include "base/yaml/yaml_scalar.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace korvane::yaml {

namespace {

// Decides what a scalar's text means. The word functions look at text alone and are also used by
// the YAML writer to see which text needs quotes; is_null, as_bool, as_int and as_float put a
// check of the node in front of them, so quoted or tagged scalars do not match. Numbers are held
// as sign and magnitude until a caller asks for a width. Failure is an empty optional, not an
// exception.
bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than every radix used here, so parse_digits refuses the character with the same test as
  // a digit too big for the radix.
  return 99;
}

// Digits of one radix, no separators; nothing on overflow.
std::optional<std::uint64_t> parse_digits(std::string_view digits, unsigned radix) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int d = digit_value(c);
    if (d >= static_cast<int>(radix)) return std::nullopt;
    // Tests before multiplying, so nothing wraps. At 1844674407370955161 in radix 10, a further 5
    // still fits and gives the largest 64-bit value, while a further 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(d);
  }
  return value;
}

// [-+]? ( "." digits+ | digits+ ( "." digits* )? ) ( [eE] [-+]? digits+ )?
bool is_decimal_float(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0;
  while (i < s.size() && is_decimal_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_decimal_digit(s[i])) ++i, ++frac_digits;
  }
  // "5." and ".5" are floats; a lone dot or sign is not.
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_decimal_digit(s[i])) ++i, ++exp_digits;
    // An exponent mark must have digits after it, so "1e" and "1e+" stay text.
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<std::int64_t> YamlInteger::as_i64() const {
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > max + 1) return std::nullopt;
  // The lowest value is handled apart: its magnitude, 9223372036854775808, has no positive int64
  // counterpart that could be negated.
  if (magnitude == max + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

std::optional<std::uint64_t> YamlInteger::as_u64() const {
  if (negative) return std::nullopt;
  return magnitude;
}

bool is_null_word(std::string_view text) {
  // An empty plain scalar is null, as in a mapping entry with nothing after the colon.
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<bool> bool_word(std::string_view text) {
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  return std::nullopt;
}

std::optional<YamlInteger> integer_word(std::string_view text) {
  YamlInteger value;
  // The sign comes off before the radix prefix is looked for, so "-0x10" is read as -16.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    value.negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::optional<std::uint64_t> magnitude;
  if (text.starts_with("0x")) {
    magnitude = parse_digits(text.substr(2), 16);
  } else if (text.starts_with("0o")) {
    magnitude = parse_digits(text.substr(2), 8);
  } else if (text.starts_with("0b")) {
    magnitude = parse_digits(text.substr(2), 2);
  } else {
    // A leading zero does not mean octal: "010" is ten, and only "0o10" is eight.
    magnitude = parse_digits(text, 10);
  }
  if (!magnitude) return std::nullopt;
  value.magnitude = *magnitude;
  // "-0" becomes plain zero, so as_u64 accepts it too.
  if (value.magnitude == 0) value.negative = false;
  return value;
}

std::optional<double> float_word(std::string_view text) {
  // Integers count as floats, with the radix prefixes included: "0x10" gives 16.0. Decimal digits
  // too large for 64 bits fail here and go on to the decimal path below.
  if (auto integer = integer_word(text)) {
    const double magnitude = static_cast<double>(integer->magnitude);
    return integer->negative ? -magnitude : magnitude;
  }
  std::string_view unsigned_text = text;
  bool negative = false;
  if (!unsigned_text.empty() && (unsigned_text[0] == '+' || unsigned_text[0] == '-')) {
    negative = unsigned_text[0] == '-';
    unsigned_text.remove_prefix(1);
  }
  if (unsigned_text == ".inf" || unsigned_text == ".Inf" || unsigned_text == ".INF")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // Compared with the sign still in place, so "-.nan" is not a number and stays text.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  // Must come before from_chars, which would also accept words such as "inf" and "nan" that are
  // plain text here.
  if (!is_decimal_float(text)) return std::nullopt;
  double value = 0;
  // from_chars refuses a leading '+', so it gets the text without its sign, which is put back at
  // the end. "-0.0" thus keeps its negative zero, unlike "-0", which took the integer path.
  const auto [end, ec] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero, as a reader of the digits expects.
    const auto exponent = unsigned_text.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && unsigned_text.substr(exponent + 1).starts_with('-');
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || end != unsigned_text.data() + unsigned_text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

bool is_plain_untagged(const YNode& node) {
  // Quotes or a tag mean that the author of the text settled its type, so '12' in quotes is not an
  // integer and "~" in quotes is not null.
  return node.kind == NodeKind::Scalar && node.style == ScalarStyle::Plain && node.tag.empty();
}

bool is_null(const YNode& node) { return is_plain_untagged(node) && is_null_word(node.text); }

std::optional<bool> as_bool(const YNode& node) {
  if (!is_plain_untagged(node)) return std::nullopt;
  return bool_word(node.text);
}

std::optional<YamlInteger> as_int(const YNode& node) {
  if (!is_plain_untagged(node)) return std::nullopt;
  return integer_word(node.text);
}

std::optional<double> as_float(const YNode& node) {
  if (!is_plain_untagged(node)) return std::nullopt;
  return float_word(node.text);
}

std::string describe_node(const YNode& node) {
  switch (node.kind) {
    case NodeKind::Seq: return "sequence";
    case NodeKind::Map: return "map";
    case NodeKind::Scalar: break;
  }
  // The order matters from here on: as_float also accepts integers, so it has to come after
  // as_int, or 12 would be described as floating point.
  if (is_null(node)) return "null";
  if (auto value = as_bool(node)) return *value ? "boolean `true`" : "boolean `false`";
  if (auto value = as_int(node)) {
    if (auto small = value->as_i64()) return "integer `" + std::to_string(*small) + "`";
    return "integer `" + std::to_string(value->magnitude) + "`";
  }
  // Floats are shown as they were written, whereas an integer is printed from its value: 0x1F
  // appears as 31.
  if (as_float(node)) return "floating point `" + node.text + "`";
  return "string \"" + node.text + "\"";
}

}  // namespace korvane::yaml
