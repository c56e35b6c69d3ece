// Reading records from a YAML node tree with the YAML kind rules.
#include "records/yaml_record/yaml_source.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/yaml/yaml_scalar.h"

namespace korvane::records {

// Lets the record reader walk a parsed YAML tree. current_ points at the node to be read next:
// enter starts a Cursor on a container, next_key and next_element move current_ to its children,
// and the leave calls put it back on the container. Scalars without a requested type resolve in
// one order, null, bool, number, then text, which peek, found_of_node and free_of must share. The
// source and its cursors hold plain pointers into the tree, so the tree must outlive them.
static_assert(codec::RecordSource<YamlSource>);

using codec::Found;
using codec::Kind;
using codec::Number;
using yaml::YNode;

namespace {

// Matches the expected-type wording that callers pass to read_number, so its integer rules depend
// on these exact spellings; other wording counts as no integer kind.
bool is_unsigned_name(std::string_view what) { return what == "u8" || what == "u16" || what == "u32" || what == "u64"; }

bool is_integer_name(std::string_view what) { return is_unsigned_name(what) || what == "i32" || what == "i64"; }

// Plain text written as an integer (sign, 0x, 0o or 0b prefix, digits of that radix)
// that does not fit 64 bits.
bool is_overlong_integer(const YNode& node) {
  // Whatever as_int accepts is ruled out first, so text that still consists only of valid digits
  // has to be too long, such as 18446744073709551616, which is 2^64.
  if (!yaml::is_plain_untagged(node) || yaml::as_int(node)) return false;
  std::string_view s = node.text;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  unsigned radix = 10;
  if (s.starts_with("0x")) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.starts_with("0o")) {
    radix = 8;
    s.remove_prefix(2);
  } else if (s.starts_with("0b")) {
    radix = 2;
    s.remove_prefix(2);
  }
  // A bare sign or a bare prefix such as "0x" has no digits and is no integer.
  if (s.empty()) return false;
  for (char c : s) {
    // 99 is above every radix, so a character that is no digit ends the test. In "1e5" the 'e'
    // counts as 14, which decimal refuses but radix 16 would take.
    unsigned d = 99;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    if (d >= radix) return false;
  }
  return true;
}

// Negative integers below i64 have no integer form here; they describe as floats.
std::optional<Number> number_of(const YNode& node) {
  Number n;
  // Integers are tried before floats, so that 7 stays an integer. Signed is given only to those
  // flagged negative, and read_number relies on this to recognise them.
  if (const auto integer = yaml::as_int(node)) {
    if (!integer->negative) {
      n.type = Number::Type::Unsigned;
      n.u = integer->magnitude;
      return n;
    }
    if (const auto small = integer->as_i64()) {
      n.type = Number::Type::Signed;
      n.i = *small;
      return n;
    }
  }
  if (const auto value = yaml::as_float(node)) {
    n.type = Number::Type::Float;
    n.f = *value;
    return n;
  }
  return std::nullopt;
}

// J: nlohmann::json for free values, ordered_json where members keep the file's order.
template <class J>
CodecResult<J> free_of(const YNode& node, const YamlSource& source);

}  // namespace

Found found_of_node(const YNode& node) {
  switch (node.kind) {
    case yaml::NodeKind::Seq: return Found::sequence();
    case yaml::NodeKind::Map: return Found::map();
    case yaml::NodeKind::Scalar: break;
  }
  if (yaml::is_null(node)) return Found::null();
  if (const auto b = yaml::as_bool(node)) return Found::of_bool(*b);
  if (const auto n = number_of(node)) {
    // Infinity and NaN have no digits to show; the text says what was written.
    if (n->type == Number::Type::Float && !std::isfinite(n->f)) return Found::of_string(node.text);
    return n->found();
  }
  return Found::of_string(node.text);
}

CodecError YamlSource::error_at(const YNode& node, std::string message) const {
  return CodecError{std::move(message), codec::Pos{node.mark.line, node.mark.column}, {}};
}

CodecError YamlSource::error(std::string message) { return error_at(*current_, std::move(message)); }

CodecError YamlSource::invalid_type_here(std::string_view what) const {
  return error_at(*current_, codec::invalid_type(found_of_node(*current_), what));
}

// Leaves current_ in place, so the same node can still be read afterwards.
CodecResult<Kind> YamlSource::peek() {
  switch (current_->kind) {
    case yaml::NodeKind::Seq: return Kind::Array;
    case yaml::NodeKind::Map: return Kind::Object;
    case yaml::NodeKind::Scalar: break;
  }
  if (yaml::is_null(*current_)) return Kind::Null;
  if (yaml::as_bool(*current_)) return Kind::Bool;
  if (number_of(*current_)) return Kind::Number;
  return Kind::String;
}

// Only answers the question and moves nothing: on false the caller goes on to read the same node.
CodecResult<bool> YamlSource::take_null() { return yaml::is_null(*current_); }

CodecResult<bool> YamlSource::read_bool(std::string_view what) {
  if (const auto b = yaml::as_bool(*current_)) return *b;
  return codec_fail(invalid_type_here(what));
}

CodecResult<Number> YamlSource::read_number(std::string_view what) {
  const YNode& node = *current_;
  const auto n = number_of(node);
  const bool overlong = is_overlong_integer(node);
  // The second half catches negative integers too long for 64 bits, where n need not be Signed. So
  // -5 for u8 is an invalid type, while 300 for u8 is returned as a number, its range unchecked
  // here.
  const bool negative = (n && n->type == Number::Type::Signed) || (overlong && node.text.starts_with('-'));
  // A negative number is not of an unsigned kind at all in YAML, not merely out of range.
  if (negative && is_unsigned_name(what)) return codec_fail(invalid_type_here(what));
  if (overlong && is_integer_name(what)) {
    return codec_fail(error("invalid value: integer `" + node.text + "`, expected " + std::string(what)));
  }
  // Floats never fit an integer kind; described here so that .inf and .nan show as written.
  if (n && !(n->type == Number::Type::Float && is_integer_name(what))) return *n;
  return codec_fail(invalid_type_here(what));
}

CodecResult<void> YamlSource::read_string(std::string& out, std::string_view what) {
  if (!current_->is_scalar()) return codec_fail(invalid_type_here(what));
  // Takes the scalar's text without resolving it, so an unquoted 007 stays "007" and true stays
  // "true".
  out = current_->text;
  return {};
}

namespace {

// Recurses once per nesting level; the first failure inside ends the whole read, and the partly
// built value is dropped.
template <class J>
CodecResult<J> free_of(const YNode& node, const YamlSource& source) {
  switch (node.kind) {
    case yaml::NodeKind::Seq: {
      J array = J::array();
      for (const YNode* item : node.items) array.push_back(KORVANE_TRY(free_of<J>(*item, source)));
      return array;
    }
    case yaml::NodeKind::Map: {
      J object = J::object();
      for (const auto& pair : node.pairs) {
        // Members are named by the key's text, so the keys 1 and "1" are the same member. A
        // sequence or mapping has no such text and is refused.
        if (!pair.key->is_scalar()) {
          return codec_fail(CodecError{codec::invalid_type(found_of_node(*pair.key), "field identifier"),
                                       codec::Pos{pair.key->mark.line, pair.key->mark.column},
                                       {}});
        }
        // A repeated key keeps its last value, as in free JSON values.
        object[pair.key->text] = KORVANE_TRY(free_of<J>(*pair.value, source));
      }
      return object;
    }
    case yaml::NodeKind::Scalar: break;
  }
  if (yaml::is_null(node)) return J();
  if (const auto b = yaml::as_bool(node)) return J(*b);
  if (const auto n = number_of(node)) {
    switch (n->type) {
      case Number::Type::Unsigned: return J(n->u);
      case Number::Type::Signed: return J(n->i);
      case Number::Type::Float: return J(n->f);
    }
  }
  return J(node.text);
}

}  // namespace

CodecResult<nlohmann::json> YamlSource::read_free() { return free_of<nlohmann::json>(*current_, *this); }

CodecResult<nlohmann::ordered_json> YamlSource::read_unknown() {
  // The ordered form keeps members in file order; a repeated key stays at its first position but
  // takes the last value.
  return free_of<nlohmann::ordered_json>(*current_, *this);
}

// Accepts a variant as a plain scalar or as a mapping with one pair whose value is null. With the
// names "a" and "b", both `b` and `b:` return 1, the index into names.
CodecResult<std::size_t> YamlSource::read_variant(std::span<const std::string_view> names) {
  const std::string* name = nullptr;
  // Follows the node that holds the name, so an unknown variant is reported at the key when the
  // mapping form was used.
  const YNode* at = current_;
  if (current_->is_scalar()) {
    name = &current_->text;
  } else if (current_->is_map() && current_->pairs.size() == 1) {
    const auto& pair = current_->pairs.front();
    if (!pair.key->is_scalar()) {
      return codec_fail(error_at(*pair.key, codec::invalid_type(found_of_node(*pair.key), "variant identifier")));
    }
    if (!yaml::is_null(*pair.value)) {
      return codec_fail(error_at(*pair.value, codec::invalid_type(found_of_node(*pair.value), "unit")));
    }
    name = &pair.key->text;
    at = pair.key;
  } else {
    return codec_fail(error(codec::not_a_variant(found_of_node(*current_))));
  }
  std::size_t index = 0;
  while (index < names.size() && names[index] != *name) ++index;
  // An index equal to the size means that the search ran out without a match.
  if (index == names.size()) return codec_fail(error_at(*at, codec::unknown_variant(*name, names)));
  return index;
}

CodecResult<Kind> YamlSource::enter(unsigned accept, std::string_view what, Cursor& cursor) {
  const YNode& node = *current_;
  // A record is read from a mapping only: a sequence is refused where a mapping is also
  // accepted, since that is the record reader asking.
  const bool wants_object = (accept & codec::kAcceptObject) != 0;
  const bool wants_list = (accept & codec::kAcceptArray) != 0 && !wants_object;
  // peek reports such a value as Null, but a caller that asks for a container gets an empty one.
  // Quoted empty text is not plain and is refused.
  const bool empty_value = yaml::is_plain_untagged(node) && node.text.empty();
  Kind kind;
  if (node.is_map() && wants_object) {
    kind = Kind::Object;
  } else if (node.is_seq() && wants_list) {
    kind = Kind::Array;
  } else if (empty_value && (wants_object || wants_list)) {
    kind = wants_object ? Kind::Object : Kind::Array;  // nothing written: empty
  } else {
    return codec_fail(invalid_type_here(what));
  }
  // current_ stays on the container until the first next call. An empty scalar has no pairs or
  // items, so that call reports the end at once.
  cursor = Cursor{&node, 0, false};
  return kind;
}

CodecResult<std::optional<std::string_view>> YamlSource::next_key(Cursor& cursor) {
  const auto& pairs = cursor.container->pairs;
  if (cursor.next >= pairs.size()) {
    cursor.ended = true;
    current_ = cursor.container;
    return std::optional<std::string_view>{};
  }
  // next moves past the pair before its key is checked, so object_error finds the pair in hand at
  // next - 1.
  const yaml::YPair& pair = pairs[cursor.next++];
  if (!pair.key->is_scalar()) {
    return codec_fail(error_at(*pair.key, codec::invalid_type(found_of_node(*pair.key), "field identifier")));
  }
  // The reader now stands on the value. An unwanted value can simply be left unread, because the
  // following call sets current_ again from the cursor; that is why skip does nothing.
  current_ = pair.value;
  return std::optional<std::string_view>(pair.key->text);
}

CodecResult<void> YamlSource::leave_object(Cursor& cursor) {
  // Reading members left current_ on a child; going back makes a later error() point at this
  // mapping.
  current_ = cursor.container;
  return {};
}

CodecError YamlSource::object_error(Cursor& cursor, std::string message) {
  current_ = cursor.container;
  // A repeated key is shown where it stands; a missing one at its mapping.
  if (!cursor.ended && cursor.next > 0 && cursor.next <= cursor.container->pairs.size()) {
    // With next at 2 the key handed out last is pairs[1]. Once ended is set no pair is in hand,
    // and the mapping itself is named.
    return error_at(*cursor.container->pairs[cursor.next - 1].key, std::move(message));
  }
  return error_at(*cursor.container, std::move(message));
}

CodecResult<bool> YamlSource::next_element(Cursor& cursor) {
  const auto& items = cursor.container->items;
  if (cursor.next >= items.size()) {
    cursor.ended = true;
    current_ = cursor.container;
    return false;
  }
  current_ = items[cursor.next++];
  return true;
}

CodecResult<void> YamlSource::leave_array(Cursor& cursor) {
  current_ = cursor.container;
  return {};
}

CodecResult<void> YamlSource::leave_record_array(Cursor& cursor) {
  current_ = cursor.container;
  // For lists read into a fixed number of fields: items left over are an error. If two of three
  // items were read, next is 2 and the message is given the full count, 3.
  if (cursor.next < cursor.container->items.size()) {
    return codec_fail(error(codec::fewer_elements(cursor.container->items.size())));
  }
  return {};
}

CodecError YamlSource::array_error(Cursor& cursor, std::string message) {
  // Unlike object_error, this places the message at the list as a whole, not at the item read
  // last.
  current_ = cursor.container;
  return error(std::move(message));
}

}  // namespace korvane::records
