// CompactFormCheck: whether a text is exactly the compact form the writer gives a value,
// found by following the writer's steps against the text instead of making a second
// text. A store of a hundred thousand lines is checked line by line against the records
// read from them without a text made per line, and a line that differs stops the check
// at its first differing byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/codec/record.h"

namespace korvane::codec {

class CompactFormCheck {
 public:
  // Whether `text` is exactly to_compact(value).
  template <class T>
  bool holds(const T& value, std::string_view text) {
    start(text);
    Codec<T>::write(*this, value);
    return same_ && at_ == text_.size();
  }

  // The writer's steps, as JsonEmitter takes them in the compact layout.
  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();
  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void floating(double value);
  void string(std::string_view text);
  void value(const nlohmann::json& value);
  void value(const nlohmann::ordered_json& value);

 private:
  struct Level {
    bool array;
    bool empty;
  };
  void start(std::string_view text);
  void open(std::string_view bracket, bool array);
  void close(std::string_view bracket);
  template <class I>
  void expect_integer(I value);
  void before_value();
  void expect(std::string_view piece);
  void expect_string(std::string_view text);

  std::string_view text_;
  std::size_t at_ = 0;
  bool same_ = true;
  std::vector<Level> levels_;
  std::string scratch_;  // a piece the writer would escape or lay out, made here
};

}  // namespace korvane::codec
