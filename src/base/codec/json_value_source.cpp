// Reading records from a value tree: the kind checks and the single-key rule of the
// enumeration object form, with the same message texts as the text reader.
#include "base/codec/json_value_source.h"

namespace korvane::codec {

// Reads records from a parsed tree by way of one borrowed pointer, current_, which marks the value
// the next read looks at. The scalar reads copy that value out and leave the pointer where it is.
// enter ties a cursor to the current container, next_key and next_element then move current_ to
// one child after another, and reaching the end or leaving puts it back on the container. Nested
// records work because each level keeps its own cursor, so the tree must outlive the source and
// stay unchanged while it is read.
Found found_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: return Found::of_bool(value.get<bool>());
    case nlohmann::json::value_t::number_unsigned: return Found::of_unsigned(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer: {
      const auto i = value.get<std::int64_t>();
      return i >= 0 ? Found::of_unsigned(static_cast<std::uint64_t>(i)) : Found::of_signed(i);
    }
    case nlohmann::json::value_t::number_float: return Found::of_float(value.get<double>());
    case nlohmann::json::value_t::string: return Found::of_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return Found::sequence();
    case nlohmann::json::value_t::object: return Found::map();
    default: return Found::null();
  }
}

// The path starts empty; the record codecs put keys and indexes in front of it with prefix_path as
// the error travels outwards.
CodecError JsonValueSource::error(std::string message) { return CodecError{std::move(message), std::nullopt, {}}; }

CodecError JsonValueSource::invalid_type_here(std::string_view what) const {
  return CodecError{invalid_type(found_of(*current_), what), std::nullopt, {}};
}

CodecResult<Kind> JsonValueSource::peek() {
  switch (current_->type()) {
    case nlohmann::json::value_t::null: return Kind::Null;
    case nlohmann::json::value_t::boolean: return Kind::Bool;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return Kind::Number;
    case nlohmann::json::value_t::string: return Kind::String;
    case nlohmann::json::value_t::array: return Kind::Array;
    case nlohmann::json::value_t::object: return Kind::Object;
    default: return Kind::Other;
  }
}

// Nothing is consumed on true: the next next_key or next_element call moves past the null.
CodecResult<bool> JsonValueSource::take_null() { return current_->is_null(); }

CodecResult<bool> JsonValueSource::read_bool(std::string_view what) {
  if (!current_->is_boolean()) return codec_fail(invalid_type_here(what));
  return current_->get<bool>();
}

CodecResult<Number> JsonValueSource::read_number(std::string_view what) {
  Number n;
  switch (current_->type()) {
    case nlohmann::json::value_t::number_unsigned:
      n.type = Number::Type::Unsigned;
      n.u = current_->get<std::uint64_t>();
      return n;
    case nlohmann::json::value_t::number_integer: {
      const auto i = current_->get<std::int64_t>();
      // A tree built from a plain int can hold 5 as number_integer. Codec for u32 refuses any
      // Signed number, so 5 has to leave as Unsigned, and Signed is kept for negatives.
      if (i >= 0) {
        n.type = Number::Type::Unsigned;
        n.u = static_cast<std::uint64_t>(i);
      } else {
        n.type = Number::Type::Signed;
        n.i = i;
      }
      return n;
    }
    case nlohmann::json::value_t::number_float:
      n.type = Number::Type::Float;
      n.f = current_->get<double>();
      return n;
    default: return codec_fail(invalid_type_here(what));
  }
}

CodecResult<void> JsonValueSource::read_string(std::string& out, std::string_view what) {
  if (!current_->is_string()) return codec_fail(invalid_type_here(what));
  out = current_->get_ref<const std::string&>();
  return {};
}

CodecResult<nlohmann::json> JsonValueSource::read_free() { return *current_; }

CodecResult<nlohmann::ordered_json> JsonValueSource::read_unknown() { return nlohmann::ordered_json(*current_); }

// With names {"a", "b"}, both "b" and {"b": null} give 1. An object with no key or with two is no
// variant, and {"z": 3} fails on the unknown name before its payload is looked at.
CodecResult<std::size_t> JsonValueSource::read_variant(std::span<const std::string_view> names) {
  const std::string* name = nullptr;
  const nlohmann::json* unit = nullptr;
  if (current_->is_string()) {
    name = current_->get_ptr<const std::string*>();
  } else if (current_->is_object() && current_->size() == 1) {
    const auto member = current_->begin();
    // Both pointers refer into the tree itself, so they stay valid after the iterator goes out of
    // scope.
    name = &member.key();
    unit = &member.value();
  } else {
    return codec_fail(error(not_a_variant(found_of(*current_))));
  }
  std::size_t index = 0;
  while (index < names.size() && names[index] != *name) ++index;
  if (index == names.size()) return codec_fail(error(unknown_variant(*name, names)));
  if (unit != nullptr && !unit->is_null()) {
    return codec_fail(error(invalid_type(found_of(*unit), "unit")));
  }
  return index;
}

CodecResult<Kind> JsonValueSource::enter(unsigned accept, std::string_view what, Cursor& cursor) {
  const bool object = current_->is_object() && (accept & kAcceptObject);
  const bool array = current_->is_array() && (accept & kAcceptArray);
  if (!object && !array) return codec_fail(invalid_type_here(what));
  cursor.container = current_;
  // A count of 0 tells the first next call to stay on this element instead of stepping over it.
  cursor.it = current_->cbegin();
  cursor.count = 0;
  return object ? Kind::Object : Kind::Array;
}

CodecResult<std::optional<std::string_view>> JsonValueSource::next_key(Cursor& cursor) {
  // For {"a": 1, "b": 2} the calls yield a, then b, then none. The end check keeps a further call
  // from stepping past the end.
  if (cursor.count > 0 && cursor.it != cursor.container->cend()) ++cursor.it;
  if (cursor.it == cursor.container->cend()) {
    current_ = cursor.container;
    return std::optional<std::string_view>{};
  }
  ++cursor.count;
  // current_ lands directly on the member's value, which is why colon and skip have nothing to do
  // for this source.
  current_ = &*cursor.it;
  return std::optional<std::string_view>(cursor.it.key());
}

CodecResult<void> JsonValueSource::leave_object(Cursor& cursor) {
  current_ = cursor.container;
  return {};
}

// Also reached in mid-object, for instance when a key and its alias both occur and read_object
// reports a duplicate field.
CodecError JsonValueSource::object_error(Cursor& cursor, std::string message) {
  current_ = cursor.container;
  return error(std::move(message));
}

CodecResult<bool> JsonValueSource::next_element(Cursor& cursor) {
  if (cursor.count > 0 && cursor.it != cursor.container->cend()) ++cursor.it;
  if (cursor.it == cursor.container->cend()) {
    current_ = cursor.container;
    return false;
  }
  ++cursor.count;
  current_ = &*cursor.it;
  return true;
}

CodecResult<void> JsonValueSource::leave_array(Cursor& cursor) {
  current_ = cursor.container;
  return {};
}

CodecResult<void> JsonValueSource::leave_record_array(Cursor& cursor) {
  current_ = cursor.container;
  // A record of two fields read from an array of three stops with count 2, below size 3, and
  // fails. An array that ended early has count equal to its size and passes.
  if (cursor.count < cursor.container->size()) {
    return codec_fail(error(fewer_elements(cursor.container->size())));
  }
  return {};
}

CodecError JsonValueSource::array_error(Cursor& cursor, std::string message) {
  current_ = cursor.container;
  return error(std::move(message));
}

}  // namespace korvane::codec
