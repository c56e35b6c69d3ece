// YamlSource: the record reader's source over a YAML node tree, so that any record table
// reads YAML unchanged. YAML kinds follow the reading rules of korvane's YAML files: any
// scalar reads as text; an optional value is none for a plain empty scalar, `~`, `null`,
// `Null` or `NULL`; booleans are the six plain words; numbers are plain integers (with 0x,
// 0o and 0b prefixes) or floats; a plain empty value where a record or list is expected is an
// empty mapping or list; records have no sequence form; keys must be scalars.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/codec/codec_error.h"
#include "base/codec/record_source.h"
#include "base/yaml/yaml_tree.h"

namespace korvane::records {

// How the messages word a YAML node (scalars by the YAML resolution rules).
codec::Found found_of_node(const yaml::YNode& node);

class YamlSource {
 public:
  explicit YamlSource(const yaml::YNode& root) : current_(&root) {}

  struct Cursor {
    const yaml::YNode* container = nullptr;
    std::size_t next = 0;  // index of the next pair or item
    bool ended = false;    // the last next_key/next_element call met the end
  };

  bool is_text() const { return false; }
  bool keeps_key_order() const { return true; }

  CodecResult<codec::Kind> peek();
  CodecResult<bool> take_null();
  CodecResult<bool> read_bool(std::string_view what);
  CodecResult<codec::Number> read_number(std::string_view what);
  CodecResult<void> read_string(std::string& out, std::string_view what);
  CodecResult<nlohmann::json> read_free();
  CodecResult<nlohmann::ordered_json> read_unknown();
  CodecResult<std::size_t> read_variant(std::span<const std::string_view> names);

  CodecResult<codec::Kind> enter(unsigned accept, std::string_view what, Cursor& cursor);
  CodecResult<std::optional<std::string_view>> next_key(Cursor& cursor);
  CodecResult<void> colon() { return {}; }
  CodecResult<void> skip() { return {}; }
  CodecResult<void> leave_object(Cursor& cursor);
  CodecError object_error(Cursor& cursor, std::string message);
  CodecResult<bool> next_element(Cursor& cursor);
  CodecResult<void> leave_array(Cursor& cursor);
  CodecResult<void> leave_record_array(Cursor& cursor);
  CodecError array_error(Cursor& cursor, std::string message);
  // An error placed at the node that stands next (or was just read).
  CodecError error(std::string message);

 private:
  CodecError error_at(const yaml::YNode& node, std::string message) const;
  CodecError invalid_type_here(std::string_view what) const;

  const yaml::YNode* current_;
};

}  // namespace korvane::records
