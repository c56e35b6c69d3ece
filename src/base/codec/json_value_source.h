// JsonValueSource: the record reader's source over an already-parsed value tree (command
// and tool arguments). Objects are visited in the tree's ascending key order, each key
// once; messages carry no position.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/codec/codec_error.h"
#include "base/codec/record_source.h"

namespace korvane::codec {

// How the messages word a value of the tree.
Found found_of(const nlohmann::json& value);

class JsonValueSource {
 public:
  explicit JsonValueSource(const nlohmann::json& root) : current_(&root) {}

  struct Cursor {
    const nlohmann::json* container = nullptr;
    nlohmann::json::const_iterator it;
    std::size_t count = 0;  // members or elements taken
  };

  bool is_text() const { return false; }
  bool keeps_key_order() const { return false; }

  CodecResult<Kind> peek();
  CodecResult<bool> take_null();
  CodecResult<bool> read_bool(std::string_view what);
  CodecResult<Number> read_number(std::string_view what);
  CodecResult<void> read_string(std::string& out, std::string_view what);
  CodecResult<nlohmann::json> read_free();
  CodecResult<nlohmann::ordered_json> read_unknown();
  CodecResult<std::size_t> read_variant(std::span<const std::string_view> names);

  CodecResult<Kind> enter(unsigned accept, std::string_view what, Cursor& cursor);
  CodecResult<std::optional<std::string_view>> next_key(Cursor& cursor);
  CodecResult<void> colon() { return {}; }
  CodecResult<void> skip() { return {}; }
  CodecResult<void> leave_object(Cursor& cursor);
  CodecError object_error(Cursor& cursor, std::string message);
  CodecResult<bool> next_element(Cursor& cursor);
  CodecResult<void> leave_array(Cursor& cursor);
  CodecResult<void> leave_record_array(Cursor& cursor);
  CodecError array_error(Cursor& cursor, std::string message);
  CodecError error(std::string message);

 private:
  CodecError invalid_type_here(std::string_view what) const;

  const nlohmann::json* current_;
};

}  // namespace korvane::codec
