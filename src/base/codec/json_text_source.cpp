// The hand-written lexer and pull reader behind JsonTextSource. No exceptions and no
// allocation on the hot path but for string values that need unescaping; positions are
// computed only when an error is built.
#include "base/codec/json_text_source.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/codec/json_plain_run.h"
#include "base/codec/json_value_source.h"

namespace korvane::codec {
namespace {

// Reads JSON by moving one pointer, p_, forward through a text that must outlive the reader.
// Callers pull values one at a time: enter a container, ask next_key or next_element before each
// item, read or skip that item, then leave, and call finish after the outermost value. Strings are
// decoded through the shared key_buffer_, so a key or text view holds only until the next string
// is read. Failures come back as results whose position is derived from p_, so how far p_ has
// moved when an error is built decides the column reported.
constexpr int kDepthLimit = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_white(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a number text that does not fit a double is too large (rather than too small):
// its decimal magnitude, from the first non-zero digit and the exponent, is positive.
bool magnitude_is_positive(const char* p, const char* end) {
  if (p < end && *p == '-') ++p;
  // The power of ten when the number is written as 0.d1d2... with d1 not zero: 123 gives 3, and
  // 0.00123 gives -2.
  long long magnitude = 0;
  bool found = false;
  long long int_digits = 0;
  while (p < end && is_digit(*p)) {
    if (!found && *p != '0') {
      found = true;
      magnitude = 0;
    }
    if (found) ++magnitude;
    ++int_digits;
    ++p;
  }
  if (p < end && *p == '.') {
    ++p;
    long long zeros = 0;
    while (p < end && is_digit(*p)) {
      if (!found) {
        if (*p != '0') {
          found = true;
          // Zeros between the point and the first non-zero digit lower the magnitude; digits after
          // that do not change it.
          magnitude = -zeros;
        } else {
          ++zeros;
        }
      }
      ++p;
    }
  }
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    while (p < end && is_digit(*p)) {
      // Further digits are dropped once the exponent reaches a billion, so a very long exponent
      // cannot overflow the sum while its sign still decides the answer.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (negative) exponent = -exponent;
  }
  // 1e400 gives 1 + 400 = 401, too large; 1e-400 gives 1 - 400 = -399, too small.
  return magnitude + exponent > 0;
}

// Gives names.size() when nothing matches, which callers must check before they use the result as
// an index.
std::size_t match_name(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  return names.size();
}

// Keeps the integer kind found by the lexer, so 18446744073709551615 stays an exact unsigned value
// instead of turning into a double.
nlohmann::json json_of(const Number& n) {
  switch (n.type) {
    case Number::Type::Unsigned: return nlohmann::json(n.u);
    case Number::Type::Signed: return nlohmann::json(n.i);
    case Number::Type::Float: break;
  }
  return nlohmann::json(n.f);
}

}  // namespace

// The limit is reduced by outer_depth, so a text read inside an already nested value counts on
// from there: with an outer depth of 10, 118 is left and 117 further levels can be entered.
JsonTextSource::JsonTextSource(std::string_view text, Options options)
    : begin_(text.data()),
      p_(text.data()),
      end_(text.data() + text.size()),
      remaining_depth_(kDepthLimit - options.outer_depth),
      value_rules_(options.value_rules) {}

// A true result promises that p_ points at a readable byte, which is why callers read *p_ right
// after it without a bounds check.
bool JsonTextSource::skip_white_space() {
  while (p_ < end_ && is_white(*p_)) ++p_;
  return p_ < end_;
}

CodecError JsonTextSource::error_at(const char* at, std::string_view message) const {
  CodecError error{std::string(message), std::nullopt, {}};
  // Under value rules the position stays empty and the text is not scanned for line breaks.
  if (value_rules_) return error;
  const char* line_start = begin_;
  std::uint32_t line = 1;
  for (const char* q = begin_; q < at; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  // The column counts the bytes from the line start up to the given point, so a multi-byte
  // character counts as more than one.
  error.pos = Pos{line, static_cast<std::uint32_t>(at - line_start)};
  return error;
}

CodecError JsonTextSource::peek_error(std::string_view message) const {
  // Points at the byte about to be read, counted from 1: in [1,x] with p_ at the x, the column is
  // 4. At the end of the text there is no such byte, so the end itself is used.
  return error_at(p_ < end_ ? p_ + 1 : end_, message);
}

// Points at the last byte taken rather than the next one, so it suits errors found after p_ has
// moved past the cause.
CodecError JsonTextSource::here_error(std::string_view message) const { return error_at(p_, message); }

CodecError JsonTextSource::error(std::string message) { return here_error(message); }

CodecResult<void> JsonTextSource::ident(std::string_view rest) {
  for (char expected : rest) {
    if (p_ == end_) return codec_fail(here_error(syntax::kEofValue));
    // The byte is taken before it is compared, so the error falls on the wrong byte itself: nulx
    // fails at column 4.
    if (*p_++ != expected) return codec_fail(here_error(syntax::kExpectedIdent));
  }
  return {};
}

CodecResult<Number> JsonTextSource::number(bool negative) {
  // The caller has already taken the minus sign, so step back over it: from_chars below must see
  // it to give a negative double.
  const char* start = negative ? p_ - 1 : p_;
  if (p_ == end_) return codec_fail(here_error(syntax::kEofValue));
  const char first = *p_++;
  std::uint64_t significand = 0;
  bool overflow = false;
  if (first == '0') {
    // JSON allows no leading zeros, so 01 is refused here instead of being read as 0 followed by a
    // stray 1.
    if (p_ < end_ && is_digit(*p_)) return codec_fail(peek_error(syntax::kInvalidNumber));
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (p_ < end_ && is_digit(*p_)) {
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      if (!overflow) {
        // Tests whether significand * 10 + digit would pass the 64-bit maximum before computing
        // it. 18446744073709551615 still fits; with a last digit of 6 it does not, and the number
        // is then read as a double. The remaining digits are still consumed.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          overflow = true;
        } else {
          significand = significand * 10 + digit;
        }
      }
      ++p_;
    }
  } else {
    return codec_fail(here_error(syntax::kInvalidNumber));
  }
  bool is_float = overflow;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    is_float = true;
    if (p_ == end_) return codec_fail(peek_error(syntax::kEofValue));
    if (!is_digit(*p_)) return codec_fail(peek_error(syntax::kInvalidNumber));
    while (p_ < end_ && is_digit(*p_)) ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    is_float = true;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return codec_fail(here_error(syntax::kEofValue));
    if (!is_digit(*p_++)) return codec_fail(here_error(syntax::kInvalidNumber));
    while (p_ < end_ && is_digit(*p_)) ++p_;
  }
  Number n;
  if (!is_float) {
    if (!negative) {
      n.type = Number::Type::Unsigned;
      n.u = significand;
      return n;
    }
    // The bound is 2^63, one more than INT64_MAX, so that -9223372036854775808 stays an integer.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      n.type = Number::Type::Signed;
      // Negated while still unsigned, since 2^63 has no positive signed form: 0 - 2^63 wraps to
      // 2^63, whose bits are those of INT64_MIN.
      n.i = static_cast<std::int64_t>(0 - significand);
      return n;
    }
    // -0 and integers below the signed range are doubles.
  }
  n.type = Number::Type::Float;
  const auto result = std::from_chars(start, p_, n.f);
  // from_chars reports this for both ends of the range and leaves n.f unset, so the two are told
  // apart here: 1e400 is an error, while 1e-400 becomes zero with its sign kept.
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude_is_positive(start, p_)) return codec_fail(here_error(syntax::kNumberOutOfRange));
    n.f = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc{} || result.ptr != p_) {
    return codec_fail(here_error(syntax::kInvalidNumber));
  }
  return n;
}

CodecResult<std::uint32_t> JsonTextSource::hex4() {
  if (end_ - p_ < 4) {
    // Moved to the end so that the error is placed at the end of the text, not at the start of the
    // short escape.
    p_ = end_;
    return codec_fail(here_error(syntax::kEofString));
  }
  std::uint32_t value = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(p_[k]);
    // A bad digit is only noted and the loop goes on, so the error falls after the four characters
    // whichever of them was wrong.
    if (digit < 0) ok = false;
    value = (value << 4) | static_cast<std::uint32_t>(digit & 0xF);
  }
  p_ += 4;
  if (!ok) return codec_fail(here_error(syntax::kInvalidEscape));
  return value;
}

CodecResult<void> JsonTextSource::escape(std::string& buffer) {
  if (p_ == end_) return codec_fail(here_error(syntax::kEofString));
  switch (*p_++) {
    case '"': buffer += '"'; return {};
    case '\\': buffer += '\\'; return {};
    case '/': buffer += '/'; return {};
    case 'b': buffer += '\b'; return {};
    case 'f': buffer += '\f'; return {};
    case 'n': buffer += '\n'; return {};
    case 'r': buffer += '\r'; return {};
    case 't': buffer += '\t'; return {};
    case 'u': break;
    default: return codec_fail(here_error(syntax::kInvalidEscape));
  }
  const std::uint32_t unit = KORVANE_TRY(hex4());
  // A low surrogate may only come second in a pair, so one found first stands alone.
  if (unit >= 0xDC00 && unit <= 0xDFFF) return codec_fail(here_error(syntax::kLoneSurrogate));
  if (unit < 0xD800 || unit > 0xDBFF) {
    append_utf8(buffer, static_cast<char32_t>(unit));
    return {};
  }
  if (p_ == end_) return codec_fail(here_error(syntax::kEofString));
  if (*p_++ != '\\') return codec_fail(here_error(syntax::kUnexpectedEndOfHexEscape));
  if (p_ == end_) return codec_fail(here_error(syntax::kEofString));
  if (*p_++ != 'u') return codec_fail(here_error(syntax::kUnexpectedEndOfHexEscape));
  const std::uint32_t low = KORVANE_TRY(hex4());
  if (low < 0xDC00 || low > 0xDFFF) return codec_fail(here_error(syntax::kLoneSurrogate));
  append_utf8(buffer, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
  return {};
}

// After the opening quote. The text comes straight from the input when it has no escapes.
CodecResult<std::string_view> JsonTextSource::string_body(std::string& buffer) {
  // Start of the stretch not yet copied. For a\tb the a is copied at the backslash, the escape
  // adds a tab, and start moves on to b, which is copied at the closing quote.
  const char* start = p_;
  bool copied = false;
  for (;;) {
    p_ += json_plain_run(p_, end_);
    if (p_ == end_) return codec_fail(here_error(syntax::kEofString));
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      std::string_view text;
      if (copied) {
        buffer.append(start, p_);
        text = buffer;
      } else {
        text = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      ++p_;
      return text;
    }
    if (c == '\\') {
      if (!copied) {
        // Cleared at the first escape only, as the buffer may still hold an earlier string; from
        // here on it collects this one.
        buffer.clear();
        copied = true;
      }
      buffer.append(start, p_);
      ++p_;
      KORVANE_TRY(escape(buffer));
      start = p_;
      continue;
    }
    if (c < 0x20) {
      ++p_;
      return codec_fail(here_error(syntax::kControlCharacter));
    }
    // The offset is taken from the start of the whole input, which is the view the decoder is
    // given. A valid character is stepped over and stays part of the current stretch.
    const auto decoded = decode_utf8_char(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)),
                                          static_cast<std::size_t>(p_ - begin_));
    if (!decoded) return codec_fail(error_at(p_ + 1, syntax::kInvalidUnicode));
    p_ += decoded->length;
  }
}

// Reads the scalar it finds before it complains, so a malformed one is reported as a syntax error
// and a well-formed one as the wrong type, placed just after it. Arrays and objects are named from
// their bracket alone and not consumed.
CodecError JsonTextSource::invalid_type_here(std::string_view what) {
  if (p_ == end_) return peek_error(syntax::kExpectedValue);
  Found found;
  switch (*p_) {
    case 'n': {
      ++p_;
      if (auto r = ident("ull"); !r) return r.error();
      found = Found::null();
      break;
    }
    case 't': {
      ++p_;
      if (auto r = ident("rue"); !r) return r.error();
      found = Found::of_bool(true);
      break;
    }
    case 'f': {
      ++p_;
      if (auto r = ident("alse"); !r) return r.error();
      found = Found::of_bool(false);
      break;
    }
    case '-': {
      ++p_;
      auto r = number(true);
      if (!r) return r.error();
      found = r->found();
      break;
    }
    case '"': {
      ++p_;
      auto r = string_body(key_buffer_);
      if (!r) return r.error();
      found = Found::of_string(*r);
      break;
    }
    case '[': found = Found::sequence(); break;
    case '{': found = Found::map(); break;
    default:
      if (is_digit(*p_)) {
        auto r = number(false);
        if (!r) return r.error();
        found = r->found();
        break;
      }
      return peek_error(syntax::kExpectedValue);
  }
  return here_error(invalid_type(found, what));
}

// Judges by the first byte and takes only white space, so the read that follows can still fail:
// nope is announced as Null.
CodecResult<Kind> JsonTextSource::peek() {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  switch (*p_) {
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    case '-': return Kind::Number;
    default: return is_digit(*p_) ? Kind::Number : Kind::Other;
  }
}

CodecResult<bool> JsonTextSource::take_null() {
  // False means that no null stands here, also at the end of the text, and leaves the value for
  // the next read. Once an n is seen, the rest must spell null or the call fails.
  if (!skip_white_space() || *p_ != 'n') return false;
  ++p_;
  KORVANE_TRY(ident("ull"));
  return true;
}

CodecResult<bool> JsonTextSource::read_bool(std::string_view what) {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  if (*p_ == 't') {
    ++p_;
    KORVANE_TRY(ident("rue"));
    return true;
  }
  if (*p_ == 'f') {
    ++p_;
    KORVANE_TRY(ident("alse"));
    // This is the value read, not a failure; failures go through codec_fail.
    return false;
  }
  return codec_fail(invalid_type_here(what));
}

CodecResult<Number> JsonTextSource::read_number(std::string_view what) {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  if (*p_ == '-') {
    ++p_;
    return number(true);
  }
  if (is_digit(*p_)) return number(false);
  return codec_fail(invalid_type_here(what));
}

CodecResult<void> JsonTextSource::read_string(std::string& out, std::string_view what) {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  if (*p_ != '"') return codec_fail(invalid_type_here(what));
  ++p_;
  const std::string_view text = KORVANE_TRY(string_body(key_buffer_));
  // Copied out because the view may point into key_buffer_, which the next string overwrites.
  out.assign(text);
  return {};
}

CodecResult<void> JsonTextSource::enter_level() {
  // The counter drops before the test, so a start of 128 admits 127 levels and refuses the next.
  // end_of_object and end_of_array give the level back.
  if (--remaining_depth_ <= 0) return codec_fail(peek_error(syntax::kRecursionLimit));
  return {};
}

CodecResult<Kind> JsonTextSource::enter(unsigned accept, std::string_view what, Cursor& cursor) {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  const char c = *p_;
  // A bracket that the caller's mask does not accept falls through and is reported as a wrong
  // type, like a scalar.
  if ((c == '{' && (accept & kAcceptObject)) || (c == '[' && (accept & kAcceptArray))) {
    // Checked before the bracket is taken, so a depth error points at the bracket itself.
    KORVANE_TRY(enter_level());
    ++p_;
    cursor = Cursor{};
    return c == '{' ? Kind::Object : Kind::Array;
  }
  return codec_fail(invalid_type_here(what));
}

CodecResult<std::optional<std::string_view>> JsonTextSource::next_key(Cursor& cursor) {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofObject));
  // The brace is left in place: the caller still has to leave the object, which takes it and
  // restores the depth.
  if (*p_ == '}') return std::optional<std::string_view>{};
  if (*p_ == ',' && !cursor.first) {
    ++p_;
    if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  } else if (cursor.first) {
    cursor.first = false;
  } else {
    return codec_fail(peek_error(syntax::kExpectedObjectCommaOrEnd));
  }
  if (*p_ == '"') {
    ++p_;
    const std::string_view key = KORVANE_TRY(string_body(key_buffer_));
    ++cursor.count;
    return std::optional<std::string_view>(key);
  }
  // A brace can only be seen here after a comma, since the check at the top has already returned
  // for a plain end.
  if (*p_ == '}') return codec_fail(peek_error(syntax::kTrailingComma));
  return codec_fail(peek_error(syntax::kKeyMustBeString));
}

CodecResult<void> JsonTextSource::colon() {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofObject));
  if (*p_ != ':') return codec_fail(peek_error(syntax::kExpectedColon));
  ++p_;
  return {};
}

// Also serves a reader that stops before the last member, so a comma here is an error and not a
// step to the next key.
CodecResult<void> JsonTextSource::end_of_object() {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofObject));
  if (*p_ == '}') {
    ++p_;
    ++remaining_depth_;
    return {};
  }
  if (*p_ == ',') return codec_fail(peek_error(syntax::kTrailingComma));
  return codec_fail(peek_error(syntax::kTrailingCharacters));
}

CodecResult<void> JsonTextSource::end_of_array() {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofList));
  if (*p_ == ']') {
    ++p_;
    ++remaining_depth_;
    return {};
  }
  if (*p_ == ',') {
    ++p_;
    // Looks past the comma to tell the two faults apart: [1,] has a trailing comma, while [1,2]
    // left after one element has trailing characters.
    if (skip_white_space() && *p_ == ']') return codec_fail(peek_error(syntax::kTrailingComma));
  }
  return codec_fail(peek_error(syntax::kTrailingCharacters));
}

CodecResult<void> JsonTextSource::leave_object(Cursor&) { return end_of_object(); }

// Builds an error about the object as a whole, such as one its reader finds only after the last
// member. Without a brace at hand the position stays where reading stopped.
CodecError JsonTextSource::object_error(Cursor&, std::string message) {
  // The closing brace is taken first, so the position is just after the object.
  if (skip_white_space() && *p_ == '}') ++p_;
  return here_error(message);
}

// True leaves p_ at the first byte of the element without checking it. The caller must read or
// skip exactly one value before asking again, or the next call finds no comma.
CodecResult<bool> JsonTextSource::next_element(Cursor& cursor) {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofList));
  // Left in place like the closing brace in next_key, for end_of_array to take.
  if (*p_ == ']') return false;
  if (*p_ == ',' && !cursor.first) {
    ++p_;
    if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
    if (*p_ == ']') return codec_fail(peek_error(syntax::kTrailingComma));
  } else if (cursor.first) {
    cursor.first = false;
  } else {
    return codec_fail(peek_error(syntax::kExpectedListCommaOrEnd));
  }
  ++cursor.count;
  return true;
}

CodecResult<void> JsonTextSource::leave_array(Cursor&) { return end_of_array(); }

CodecResult<void> JsonTextSource::leave_record_array(Cursor& cursor) {
  if (!value_rules_) return end_of_array();
  // The count so far is the number of elements the record took. If it took 3 of 5, the loop skips
  // 2, the count reaches 5, and the error is built from 5.
  const std::size_t read = cursor.count;
  while (KORVANE_TRY(next_element(cursor))) KORVANE_TRY(skip());
  KORVANE_TRY(end_of_array());
  if (cursor.count > read) return codec_fail(here_error(fewer_elements(cursor.count)));
  return {};
}

CodecError JsonTextSource::array_error(Cursor&, std::string message) {
  if (skip_white_space() && *p_ == ']') ++p_;
  return here_error(message);
}

CodecResult<void> JsonTextSource::skip() {
  // One character for each open container takes the place of recursion, so nesting here uses
  // neither the call stack nor remaining_depth_. In the switch below, break means a value is
  // complete and continue means the first value inside a container comes next.
  std::string stack;
  for (;;) {
    if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
    switch (*p_) {
      case 'n':
        ++p_;
        KORVANE_TRY(ident("ull"));
        break;
      case 't':
        ++p_;
        KORVANE_TRY(ident("rue"));
        break;
      case 'f':
        ++p_;
        KORVANE_TRY(ident("alse"));
        break;
      case '-':
        ++p_;
        KORVANE_TRY(number(true));
        break;
      case '"':
        ++p_;
        KORVANE_TRY(string_body(key_buffer_));
        break;
      case '[':
        ++p_;
        if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofList));
        // An empty container is complete at once and is not pushed, because a pushed one promises
        // a value to read next.
        if (*p_ == ']') {
          ++p_;
          break;
        }
        stack += '[';
        continue;
      case '{':
        ++p_;
        if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofObject));
        if (*p_ == '}') {
          ++p_;
          break;
        }
        if (*p_ != '"') return codec_fail(peek_error(syntax::kKeyMustBeString));
        ++p_;
        KORVANE_TRY(string_body(key_buffer_));
        KORVANE_TRY(colon());
        // Pushed after the first key and colon are taken, so the outer loop meets a value next,
        // just as it does in an array.
        stack += '{';
        continue;
      default:
        if (is_digit(*p_)) {
          KORVANE_TRY(number(false));
          break;
        }
        return codec_fail(peek_error(syntax::kExpectedValue));
    }
    // A value is complete: close what it completes, up to the next value to read.
    for (;;) {
      if (stack.empty()) return {};
      const char open = stack.back();
      if (!skip_white_space()) {
        return codec_fail(peek_error(open == '[' ? syntax::kEofList : syntax::kEofObject));
      }
      const char c = *p_;
      if (c == ',') {
        ++p_;
        if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
        if (*p_ == (open == '[' ? ']' : '}')) return codec_fail(peek_error(syntax::kTrailingComma));
        if (open == '{') {
          if (*p_ != '"') return codec_fail(peek_error(syntax::kKeyMustBeString));
          ++p_;
          KORVANE_TRY(string_body(key_buffer_));
          KORVANE_TRY(colon());
        }
        // Leaves the inner loop with p_ at the next value, which the outer loop reads.
        break;
      }
      if (c == (open == '[' ? ']' : '}')) {
        ++p_;
        stack.pop_back();
        // The closed container is itself a complete value, so its parent is looked at next: after
        // [[1]] both brackets close in this loop.
        continue;
      }
      return codec_fail(peek_error(open == '[' ? syntax::kExpectedListCommaOrEnd : syntax::kExpectedObjectCommaOrEnd));
    }
  }
}

// Calls itself for each element and member; enter_level bounds how deep that goes. Each container
// is filled through a reference to its storage and handed over only after its closing bracket is
// read, so a failure inside yields no partial tree.
CodecResult<nlohmann::json> JsonTextSource::value() {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  switch (*p_) {
    case 'n':
      ++p_;
      KORVANE_TRY(ident("ull"));
      return nlohmann::json();
    case 't':
      ++p_;
      KORVANE_TRY(ident("rue"));
      return nlohmann::json(true);
    case 'f':
      ++p_;
      KORVANE_TRY(ident("alse"));
      return nlohmann::json(false);
    case '-': {
      ++p_;
      const Number n = KORVANE_TRY(number(true));
      return json_of(n);
    }
    case '"': {
      ++p_;
      const std::string_view text = KORVANE_TRY(string_body(key_buffer_));
      return nlohmann::json(std::string(text));
    }
    case '[': {
      KORVANE_TRY(enter_level());
      ++p_;
      nlohmann::json array = nlohmann::json::array();
      auto& items = array.get_ref<nlohmann::json::array_t&>();
      Cursor cursor;
      while (KORVANE_TRY(next_element(cursor))) items.push_back(KORVANE_TRY(value()));
      KORVANE_TRY(end_of_array());
      return array;
    }
    case '{': {
      KORVANE_TRY(enter_level());
      ++p_;
      nlohmann::json object = nlohmann::json::object();
      auto& members = object.get_ref<nlohmann::json::object_t&>();
      Cursor cursor;
      for (;;) {
        const auto key = KORVANE_TRY(next_key(cursor));
        if (!key) break;
        // Copied before the member's value is read, since a string inside that value would
        // overwrite the key view.
        std::string name(*key);
        KORVANE_TRY(colon());
        // A repeated key keeps its last value.
        members[std::move(name)] = KORVANE_TRY(value());
      }
      KORVANE_TRY(end_of_object());
      return object;
    }
    default:
      if (is_digit(*p_)) {
        const Number n = KORVANE_TRY(number(false));
        return json_of(n);
      }
      return codec_fail(peek_error(syntax::kExpectedValue));
  }
}

CodecResult<nlohmann::json> JsonTextSource::read_free() { return value(); }

CodecResult<nlohmann::ordered_json> JsonTextSource::read_unknown() {
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  const char* start = p_;
  // Read by the strict reader first, within its nesting limit; only a well-formed
  // value is then taken again in its own member order.
  KORVANE_TRY(value());
  auto kept = nlohmann::ordered_json::parse(start, p_, nullptr, false);
  if (kept.is_discarded()) return codec_fail(here_error("invalid value"));
  return kept;
}

// Accepts a variant as "name" or as {"name": null} and gives its index in names. The object form
// is read to its closing brace before the name is judged, so a syntax error or a second member is
// reported ahead of an unknown name.
CodecResult<std::size_t> JsonTextSource::read_variant(std::span<const std::string_view> names) {
  if (value_rules_) return read_variant_value_rules(names);
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  if (*p_ == '"') {
    ++p_;
    const std::string_view text = KORVANE_TRY(string_body(key_buffer_));
    const std::size_t index = match_name(text, names);
    if (index == names.size()) return codec_fail(here_error(unknown_variant(text, names)));
    return index;
  }
  if (*p_ != '{') {
    // Any other well-formed value is of the wrong kind, as in a value tree.
    const nlohmann::json found = KORVANE_TRY(value());
    return codec_fail(here_error(not_a_variant(found_of(found))));
  }
  const char* object_start = p_;
  // Saved because this path takes the braces itself: both ways out put the depth back directly
  // instead of through end_of_object.
  const int depth_before = remaining_depth_;
  KORVANE_TRY(enter_level());
  ++p_;
  if (!skip_white_space()) return codec_fail(peek_error(syntax::kEofValue));
  if (*p_ != '}') {
    if (*p_ != '"') return codec_fail(invalid_type_here("variant identifier"));
    ++p_;
    // An owned copy, as value() below may reuse the buffer that holds the name.
    const std::string name(KORVANE_TRY(string_body(key_buffer_)));
    // Kept so that the later errors can point just after the name or its value, although p_ has by
    // then passed the brace.
    const char* after_name = p_;
    KORVANE_TRY(colon());
    const nlohmann::json unit = KORVANE_TRY(value());
    const char* after_unit = p_;
    if (skip_white_space() && *p_ == '}') {
      ++p_;
      remaining_depth_ = depth_before;
      const std::size_t index = match_name(name, names);
      // The name is checked before its value, so {"x": 1} with an unknown x is reported as an
      // unknown variant and not as a wrong type.
      if (index == names.size()) return codec_fail(error_at(after_name, unknown_variant(name, names)));
      if (!unit.is_null()) return codec_fail(error_at(after_unit, invalid_type(found_of(unit), "unit")));
      return index;
    }
  }
  // An empty object, one of several members, or malformed text: read it whole
  // from its start, so a syntax fault is reported as such and a well-formed
  // object of another size is of the wrong kind, as in a value tree.
  p_ = object_start;
  remaining_depth_ = depth_before;
  KORVANE_TRY(value());
  return codec_fail(here_error(not_a_variant(Found::map())));
}

// A value tree holds the object form as a whole, so its key count is judged first.
CodecResult<std::size_t> JsonTextSource::read_variant_value_rules(std::span<const std::string_view> names) {
  const Kind kind = KORVANE_TRY(peek());
  if (kind == Kind::String || kind == Kind::Object) {
    // The whole value is read first, so malformed text fails as a syntax error, and
    // JsonValueSource then judges the finished tree.
    const nlohmann::json v = KORVANE_TRY(value());
    JsonValueSource source(v);
    return source.read_variant(names);
  }
  if (kind == Kind::Other) return codec_fail(peek_error(syntax::kExpectedValue));
  const nlohmann::json v = KORVANE_TRY(value());
  // Numbers, booleans, null and arrays end here, once they have been read as well-formed.
  return codec_fail(here_error(not_a_variant(found_of(v))));
}

// To be called after the outermost value: white space may follow it, but in 1 2 the 2 is an error.
// Without this call such a remainder would go unnoticed.
CodecResult<void> JsonTextSource::finish() {
  if (skip_white_space()) return codec_fail(peek_error(syntax::kTrailingCharacters));
  return {};
}

}  // namespace korvane::codec
