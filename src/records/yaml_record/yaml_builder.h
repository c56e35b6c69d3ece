// YamlBuilder: the writer interface of the JSON emitter, building a YAML output tree
// instead, so a record's one field table also gives its YAML form. Texts are quoted by the
// YAML writer exactly when a plain scalar would read back as something else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/yaml/yaml_emit.h"

namespace korvane::records {

class YamlBuilder {
 public:
  void begin_object() { open(yaml::OutNode::mapping()); }
  void key(std::string_view name) { key_.assign(name); }
  void end_object() { close(); }
  void begin_array() { open(yaml::OutNode::sequence()); }
  void end_array() { close(); }

  void null() { place(yaml::OutNode::null()); }
  void boolean(bool value) { place(yaml::OutNode::boolean(value)); }
  void integer(std::int64_t value) { place(yaml::OutNode::integer(value)); }
  void unsigned_integer(std::uint64_t value) { place(yaml::OutNode::unsigned_integer(value)); }
  void floating(double value);  // .inf, -.inf and .nan for the non-finite values
  void string(std::string_view text) { place(yaml::OutNode::text(std::string(text))); }
  // A free value: objects of `json` in byte order of keys, of `ordered_json` as they came.
  void value(const nlohmann::json& value);
  void value(const nlohmann::ordered_json& value);

  // The finished tree (an empty mapping when nothing was written).
  yaml::OutNode take();

 private:
  struct Open {
    yaml::OutNode node;
    std::string key;  // the key under which it goes into its parent mapping
  };
  void open(yaml::OutNode empty);
  void close();
  void place(yaml::OutNode node);
  template <class J>
  void free_value(const J& value);

  std::vector<Open> stack_;
  std::optional<yaml::OutNode> root_;
  std::string key_;
};

}  // namespace korvane::records
