// ValueBuilder: the writer interface of JsonEmitter, building a value tree instead of text,
// so a record's one field table also gives its value form (objects keyed in byte order).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::codec {

class ValueBuilder {
 public:
  void begin_object() { open(nlohmann::json::object()); }
  void key(std::string_view name) { key_.assign(name); }
  void end_object() { stack_.pop_back(); }
  void begin_array() { open(nlohmann::json::array()); }
  void end_array() { stack_.pop_back(); }

  void null() { place(nullptr); }
  void boolean(bool value) { place(value); }
  void integer(std::int64_t value) { place(value); }
  void unsigned_integer(std::uint64_t value) { place(value); }
  void floating(double value);
  void string(std::string_view text) { place(std::string(text)); }
  void value(const nlohmann::json& value) { place(value); }
  // Its objects become keyed in byte order, as everything in the tree.
  void value(const nlohmann::ordered_json& value) { place(nlohmann::json(value)); }

  nlohmann::json take() { return std::move(root_); }

 private:
  nlohmann::json* place(nlohmann::json value);
  void open(nlohmann::json empty) { stack_.push_back(place(std::move(empty))); }

  nlohmann::json root_;
  std::vector<nlohmann::json*> stack_;  // open containers; each stays put while it is open
  std::string key_;
};

}  // namespace korvane::codec
