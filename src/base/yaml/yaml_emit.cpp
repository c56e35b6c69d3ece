// Canonical YAML writer: scalar style choice and the block layout.
#include "base/yaml/yaml_emit.h"

#include "base/utf8.h"
#include "base/yaml/yaml_scalar.h"

namespace korvane::yaml {

// Builds a tree of values and writes it as block YAML. Callers assemble OutNode values bottom-up,
// and emit_yaml hands the root to a Writer, which appends to a single string while passing the
// current indentation down. Collections recurse through entries and items, by way of after_key and
// after_dash, until inline_value writes a scalar or an empty collection. Text is first made valid
// UTF-8, then scalar_style picks its style; the recognisers in between exist to find plain text
// that some reader would take for a number, boolean, null or date. Raw scalars skip all of these
// checks.
OutNode OutNode::text(std::string value) {
  OutNode node(Kind::Text);
  node.scalar_ = std::move(value);
  return node;
}

OutNode OutNode::raw(std::string value) {
  OutNode node(Kind::Raw);
  node.scalar_ = std::move(value);
  return node;
}

// Numbers are raw so that they stay unquoted; text("12") would be written as '12' to remain text.
OutNode OutNode::integer(std::int64_t value) { return raw(std::to_string(value)); }
OutNode OutNode::unsigned_integer(std::uint64_t value) { return raw(std::to_string(value)); }
OutNode OutNode::sequence() { return OutNode(Kind::Seq); }
OutNode OutNode::mapping() { return OutNode(Kind::Map); }

// The kind is not checked here. Writer reads items_ only from Seq nodes, so an item pushed onto
// another kind is not written.
OutNode& OutNode::push(OutNode item) {
  items_.push_back(std::move(item));
  return *this;
}

// No lookup for an existing key: adding one twice writes it twice, in the order added.
OutNode& OutNode::add(std::string key, OutNode value) {
  entries_.push_back(Entry{std::move(key), std::move(value)});
  return *this;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Index of the first character from `i` on that fails `pred`, or s.size(). Comparing the result
// with s.size() is how callers demand that the whole rest matches.
template <class Pred>
std::size_t span(std::string_view s, std::size_t i, Pred pred) {
  while (i < s.size() && pred(s[i])) ++i;
  return i;
}

std::string_view without_sign(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return s;
}

// (":" [0-5]?[0-9])+ starting at i; leaves i after the last group.
bool sexagesimal_tail(std::string_view s, std::size_t& i) {
  bool any = false;
  // For "12:30:45" with i at 2, the groups 30 and 45 pass and i ends at 8. In "7:60" the 6 is
  // above 5, so the group is refused.
  while (i < s.size() && s[i] == ':') {
    ++i;
    const std::size_t start = i;
    i = span(s, i, is_digit);
    const std::size_t digits = i - start;
    if (digits == 0 || digits > 2 || (digits == 2 && s[start] > '5')) return false;
    any = true;
  }
  return any;
}

// YAML 1.1 integers: 0b…, 0x…, 0…, decimal, sexagesimal; underscores allowed.
bool is_yaml11_int(std::string_view text) {
  const std::string_view s = without_sign(text);
  if (s.empty()) return false;
  auto digits_or_underscore = [](auto pred) { return [pred](char c) { return pred(c) || c == '_'; }; };
  if (s.starts_with("0b"))
    return s.size() > 2 && span(s, 2, digits_or_underscore([](char c) { return c == '0' || c == '1'; })) == s.size();
  if (s.starts_with("0x")) return s.size() > 2 && span(s, 2, digits_or_underscore(is_hex)) == s.size();
  // "010" matches as octal, while "08" does not; is_yaml12_number still catches the latter as a
  // decimal.
  if (s[0] == '0') return span(s, 1, digits_or_underscore(is_octal)) == s.size();
  if (!is_digit(s[0])) return false;
  // An underscore may not come first, but may follow the first digit: "1_000" is an integer, "_1"
  // is text.
  std::size_t i = span(s, 1, digits_or_underscore(is_digit));
  if (i == s.size()) return true;
  return sexagesimal_tail(s, i) && i == s.size();
}

// YAML 1.1 floats, as its type repository and common readers spell them.
bool is_yaml11_float(std::string_view text) {
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  const std::string_view s = without_sign(text);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  auto digit_or_underscore = [](char c) { return is_digit(c) || c == '_'; };
  // [0-9][0-9_]* (":" [0-5]?[0-9])+ "." [0-9_]*
  if (!s.empty() && is_digit(s[0])) {
    // "1:30.5" takes this path: the tail stops at the dot and the fraction must reach the end.
    // Without a colon the scan starts afresh below.
    std::size_t i = span(s, 1, digit_or_underscore);
    if (i < s.size() && s[i] == ':') {
      if (!sexagesimal_tail(s, i) || i >= s.size() || s[i] != '.') return false;
      return span(s, i + 1, digit_or_underscore) == s.size();
    }
  }
  // ([0-9][0-9_]*)? "." [0-9._]* ([eE][-+][0-9]+)?
  std::size_t i = 0;
  if (!s.empty() && is_digit(s[0])) i = span(s, 1, digit_or_underscore);
  if (i >= s.size() || s[i] != '.') return false;
  // Further dots are accepted, so a version such as "1.2.3" counts as a float here and gets
  // quoted.
  i = span(s, i + 1, [](char c) { return is_digit(c) || c == '.' || c == '_'; });
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  // This form needs a signed exponent: "1.5e+3" matches, "1.5e3" is left to is_yaml12_number.
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
  const std::size_t start = ++i;
  return span(s, start, is_digit) == s.size() && s.size() > start;
}

// YAML 1.2 core integers and floats.
bool is_yaml12_number(std::string_view text) {
  // The prefixes are tested on the unstripped text, so a signed "+0x1F" does not match here;
  // is_yaml11_int covers it.
  if (text.starts_with("0o")) return text.size() > 2 && span(text, 2, is_octal) == text.size();
  if (text.starts_with("0x")) return text.size() > 2 && span(text, 2, is_hex) == text.size();
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  const std::string_view s = without_sign(text);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  std::size_t i = span(s, 0, is_digit);
  const std::size_t int_digits = i;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    const std::size_t start = i + 1;
    i = span(s, start, is_digit);
    frac_digits = i - start;
  }
  // Digits are needed on at least one side of the dot: "5." and ".5" pass, while "." and "-" do
  // not.
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    i = span(s, i, is_digit);
    if (i == start) return false;
  }
  return i == s.size();
}

bool is_yaml11_bool(std::string_view s) {
  static constexpr std::string_view words[] = {"y",  "Y",  "yes",  "Yes",  "YES",  "n",     "N",     "no",
                                               "No", "NO", "true", "True", "TRUE", "false", "False", "FALSE",
                                               "on", "On", "ON",   "off",  "Off",  "OFF"};
  // Exact comparison, so an unlisted mixture of cases such as "yEs" is not a boolean here.
  for (std::string_view word : words)
    if (s == word) return true;
  return false;
}

// YAML 1.1 timestamps, which its readers turn into dates and times:
// YYYY-MM-DD, or YYYY-M-D then "T", "t" or blanks, H:MM:SS, an optional fraction and
// an optional zone (blanks, then "Z" or a signed H[:MM]).
bool is_yaml11_timestamp(std::string_view s) {
  // Takes as many digits as `most` allows and reports whether `least` was reached. The index moves
  // even when the answer is false.
  auto digits = [&](std::size_t& i, std::size_t least, std::size_t most) {
    const std::size_t start = i;
    while (i < s.size() && i - start < most && is_digit(s[i])) ++i;
    return i - start >= least;
  };
  // Leaves the index alone on a mismatch, which lets alternatives be tried in a row with &&.
  auto take = [&](std::size_t& i, char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
  };
  auto blanks = [&](std::size_t& i) {
    const std::size_t start = i;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i > start;
  };
  std::size_t i = 0;
  if (!digits(i, 4, 4) || !take(i, '-')) return false;
  const std::size_t month = i;
  if (!digits(i, 1, 2) || !take(i, '-')) return false;
  const std::size_t day = i;
  if (!digits(i, 1, 2)) return false;
  // In "2026-01-05" month is 5, day is 8 and i is 10, so both differences fit two-digit fields.
  // "2026-1-5" gives 5, 7 and 8: not a date by itself, only acceptable with a time after it.
  const bool full_date = i - day == 2 && day - month == 3;
  if (i == s.size()) return full_date;
  if (!take(i, 'T') && !take(i, 't') && !blanks(i)) return false;
  if (!digits(i, 1, 2) || !take(i, ':') || !digits(i, 2, 2) || !take(i, ':') || !digits(i, 2, 2)) return false;
  // The fraction may be empty, so "12:00:00." passes; the result of digits is of no interest here.
  if (take(i, '.')) digits(i, 0, s.size());
  if (i == s.size()) return true;
  // Blanks are optional, but once taken a zone must follow, since both remaining ways out need
  // one.
  blanks(i);
  if (take(i, 'Z')) return i == s.size();
  if (!take(i, '+') && !take(i, '-')) return false;
  if (!digits(i, 1, 2)) return false;
  if (take(i, ':') && !digits(i, 2, 2)) return false;
  return i == s.size();
}

// Would any YAML reader (ours, 1.1 or 1.2) take this plain text as something other than text?
bool resolves_to_non_text(std::string_view s) {
  // The tests overlap on purpose of one rule: a match in any of them forces quotes. A needless
  // match costs two quote marks, whereas a missed one would let a reader change the value's type.
  return is_null_word(s) || bool_word(s) || integer_word(s) || float_word(s) || is_yaml11_bool(s) || is_yaml11_int(s) ||
         is_yaml11_float(s) || is_yaml12_number(s) || is_yaml11_timestamp(s) || s == "<<" ||
         s == "=";  // merge key and value key of YAML 1.1
}

// What a text holds, character by character.
struct TextShape {
  bool printable = true;  // every character may stand unescaped in quotes or a block
  bool multi_line = false;
};

// Line breaks other than LF would be normalised by a reader, so they count as unprintable.
bool is_printable(char32_t c) {
  // A tab counts as printable although plain_is_safe refuses it, so one-line text with a tab is
  // single-quoted rather than escaped.
  if (c == '\t' || c == '\n') return true;
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c < 0xA0) return false;
  if (c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

TextShape shape_of(std::string_view text) {
  TextShape shape;
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8_char(text, i);
    // Undecodable bytes end the scan at once; `multi_line` then covers only the part before them,
    // which is enough because scalar_style tests `printable` first.
    if (!decoded) return TextShape{false, shape.multi_line};
    if (decoded->code_point == '\n') shape.multi_line = true;
    if (!is_printable(decoded->code_point)) shape.printable = false;
    i += decoded->length;
  }
  return shape;
}

bool starts_with_indicator(std::string_view s) {
  static constexpr std::string_view always = "#,[]{}&*!|>'\"%@`";
  // Reads s[0], so the text must not be empty; plain_is_safe rules that out before calling.
  if (always.find(s[0]) != std::string_view::npos) return true;
  // These three are indicators only when alone or before a blank: "-x" may stay plain, "- x" would
  // start a list item.
  if (s[0] == '-' || s[0] == '?' || s[0] == ':') return s.size() == 1 || is_blank(s[1]);
  return false;
}

bool plain_is_safe(std::string_view s) {
  if (s.empty() || resolves_to_non_text(s)) return false;
  if (starts_with_indicator(s)) return false;
  // Some readers refuse a tab anywhere in a plain scalar, though YAML allows it inside.
  if (s.find('\t') != std::string_view::npos) return false;
  if (s.front() == ' ' || s.back() == ' ') return false;
  // At the start of a line these would read as document markers. The test is made for every
  // position, since the indentation is not known here.
  if (s.starts_with("---") || s.starts_with("...")) return false;
  if (s.back() == ':') return false;
  // Looks at neighbouring pairs: "a: b" would become a mapping and "a #b" would lose its end to a
  // comment, while "a:b" and "a#b" are fine. A final colon has no pair and is tested above.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == ':' && s[i + 1] == ' ') return false;
    if (s[i] == ' ' && s[i + 1] == '#') return false;
  }
  return true;
}

std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Doubling the quote is the only escape this style has: it's becomes 'it''s'. Characters that
    // need a backslash escape must go to double_quoted.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

void append_hex(std::string& out, char prefix, char32_t c, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += '\\';
  out += prefix;
  // Writes the highest hex digit first, with leading zeros. For c = 0x1 and digits = 2 the shifts
  // 4 and 0 give "\x01".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
}

std::string double_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8_char(text, i);
    const char32_t c = decoded ? decoded->code_point : 0xFFFD;
    const std::size_t length = decoded ? decoded->length : 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x00: out += "\\0"; break;
      case 0x07: out += "\\a"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0B: out += "\\v"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      case 0x1B: out += "\\e"; break;
      case 0x85: out += "\\N"; break;
      case 0x2028: out += "\\L"; break;
      case 0x2029: out += "\\P"; break;
      default:
        // Line feed and tab count as printable but have cases of their own above, so neither is
        // written raw between the quotes.
        if (is_printable(c)) {
          append_utf8(out, c);
        } else if (c <= 0xFF) {
          append_hex(out, 'x', c, 2);
        } else if (c <= 0xFFFF) {
          append_hex(out, 'u', c, 4);
        } else {
          append_hex(out, 'U', c, 8);
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

// Bytes that are not UTF-8 cannot be written in any style; they become U+FFFD.
std::string valid_text(const std::string& text) { return is_valid_utf8(text) ? text : sanitize_utf8(text); }

// Longer implicit keys are refused by YAML readers (1024 characters).
constexpr std::size_t kMaxImplicitKey = 1000;

// Writes one document into out_. Each block or scalar written as a value ends with a line break,
// so the next entry or item starts on a fresh line and has only to add its indentation. `n` is the
// column of the enclosing keys or dashes.
class Writer {
 public:
  // Moves the buffer out, so call it once, after root.
  std::string take() { return std::move(out_); }

  void root(const OutNode& node) {
    switch (node.kind()) {
      case OutNode::Kind::Map:
        // Empty collections fall through to inline_value, which writes {} or []; a block layout
        // would have no lines to show them.
        if (!node.entries().empty()) return entries(node, 0, false);
        break;
      case OutNode::Kind::Seq:
        if (!node.items().empty()) return items(node, 0, false);
        break;
      default: break;
    }
    inline_value(node, 0);
  }

 private:
  void indent(std::size_t n) { out_.append(n, ' '); }

  // Mapping entries at `n`; the first shares the current line when `inline_first`.
  void entries(const OutNode& map, std::size_t n, bool inline_first) {
    bool first = true;
    for (const auto& entry : map.entries()) {
      // After "- " the cursor already stands in the right column, so indenting the first entry
      // again would push it out of line with the others.
      if (!first || !inline_first) indent(n);
      first = false;
      std::string key = key_text(entry.key);
      // Measured after quoting and escaping, in bytes. Bytes are never fewer than characters, so
      // the limit errs towards the explicit "? key" form, whose value follows a ":" on the next
      // line.
      if (key.size() > kMaxImplicitKey) {
        out_ += "? " + key + "\n";
        indent(n);
        out_ += ":";
      } else {
        out_ += key + ":";
      }
      after_key(entry.value, n);
    }
  }

  // Sequence items at `n`; the first shares the current line when `inline_first`.
  void items(const OutNode& seq, std::size_t n, bool inline_first) {
    bool first = true;
    for (const auto& item : seq.items()) {
      if (!first || !inline_first) indent(n);
      first = false;
      out_ += "-";
      after_dash(item, n);
    }
  }

  // A mapping value: nested mappings indent, sequences stay at the key's indentation.
  void after_key(const OutNode& value, std::size_t n) {
    if (value.kind() == OutNode::Kind::Map && !value.entries().empty()) {
      out_ += "\n";
      // Two columns deeper, or the nested keys would read as siblings of their parent. A sequence
      // needs no such step, because its dashes already set it apart from the keys.
      return entries(value, n + 2, false);
    }
    if (value.kind() == OutNode::Kind::Seq && !value.items().empty()) {
      out_ += "\n";
      return items(value, n, false);
    }
    out_ += " ";
    inline_value(value, n);
  }

  void after_dash(const OutNode& item, std::size_t n) {
    out_ += " ";
    // "- " fills two columns, so n + 2 is where the first key or inner dash lands and where the
    // later ones must line up.
    if (item.kind() == OutNode::Kind::Map && !item.entries().empty()) return entries(item, n + 2, true);
    if (item.kind() == OutNode::Kind::Seq && !item.items().empty()) return items(item, n + 2, true);
    inline_value(item, n);
  }

  // A scalar or an empty collection, ending its line; block text goes below at n + 2.
  void inline_value(const OutNode& node, std::size_t n) {
    switch (node.kind()) {
      case OutNode::Kind::Map: out_ += "{}\n"; return;
      case OutNode::Kind::Seq: out_ += "[]\n"; return;
      case OutNode::Kind::Raw: out_ += node.scalar() + "\n"; return;
      case OutNode::Kind::Text: break;
    }
    // Repaired before the style is chosen, so that the choice and the writing see the same
    // characters.
    const std::string text = valid_text(node.scalar());
    switch (scalar_style(text)) {
      case ScalarStyle::Plain: out_ += text; break;
      case ScalarStyle::Single: out_ += single_quoted(text); break;
      // Returns at once because literal ends its own last line; going on would add an empty one.
      case ScalarStyle::Literal: return literal(text, n + 2);
      default: out_ += double_quoted(text); break;
    }
    out_ += "\n";
  }

  // A literal block: the indentation is given when the first line begins with
  // white space or is empty, and the chomping keeps exactly the text's final breaks.
  void literal(std::string_view text, std::size_t content_indent) {
    out_ += "|";
    // Without the digit a reader would take the indentation from the first non-empty line and
    // count the text's own leading spaces as part of it. The 2 is the step from `n` to
    // content_indent in inline_value, and the two must change together.
    if (text.front() == ' ' || text.front() == '\t' || text.front() == '\n') out_ += "2";
    std::size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == '\n') ++trailing;
    // With no mark a reader keeps a single final break. "a\nb" needs "-" to end without one, and
    // "a\n\n" needs "+" to keep both.
    if (trailing == 0) out_ += "-";
    if (trailing > 1) out_ += "+";
    out_ += "\n";
    // The loop ends each line with a break, so one final break is dropped beforehand. "a\n\n"
    // leaves "a\n", which splits into "a" and an empty line and gives both breaks back.
    std::string_view body = text.substr(0, text.size() - (trailing > 0 ? 1 : 0));
    for (;;) {
      const auto end = body.find('\n');
      const std::string_view line = body.substr(0, end);
      // Empty lines get no indentation, which avoids trailing spaces and reads back the same.
      if (!line.empty()) indent(content_indent);
      out_ += line;
      out_ += "\n";
      if (end == std::string_view::npos) break;
      body.remove_prefix(end + 1);
    }
  }

  static std::string key_text(const std::string& raw_key) {
    const std::string key = valid_text(raw_key);
    switch (scalar_style(key)) {
      case ScalarStyle::Plain: return key;
      case ScalarStyle::Single: return single_quoted(key);
      // Multi-line keys come here too: a literal block cannot stand before the colon, so their
      // breaks are written as \n escapes.
      default: return double_quoted(key);
    }
  }

  std::string out_;
};

}  // namespace

ScalarStyle scalar_style(std::string_view text) {
  const TextShape shape = shape_of(text);
  // Tested first, because only double quotes have escapes; control characters would not survive in
  // another style, even in multi-line text.
  if (!shape.printable) return ScalarStyle::Double;
  // Plain and single-quoted text is kept to one line, since readers fold line breaks inside those
  // styles. Empty text is not plain and becomes ''.
  if (!shape.multi_line) return plain_is_safe(text) ? ScalarStyle::Plain : ScalarStyle::Single;
  // A block of nothing but line breaks reads back as less than it holds.
  if (text.find_first_not_of('\n') == std::string_view::npos) return ScalarStyle::Double;
  return ScalarStyle::Literal;
}

std::string emit_yaml(const OutNode& root) {
  Writer writer;
  writer.root(root);
  return writer.take();
}

}  // namespace korvane::yaml
