// JsonEmitter: writes JSON text, compact (no white space) or pretty (two-space indent,
// ": " after keys, no final line break). Every JSON text the program writes goes through
// it, so escapes and number forms are the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace korvane::codec {

enum class Layout { Compact, Pretty };

class JsonEmitter {
 public:
  explicit JsonEmitter(Layout layout) : pretty_(layout == Layout::Pretty) {}

  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void floating(double value);  // non-finite as null
  void string(std::string_view text);
  // A free value: objects of `json` in byte order of keys, of `ordered_json` as inserted.
  void value(const nlohmann::json& value);
  void value(const nlohmann::ordered_json& value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  struct Level {
    bool array;
    bool empty;
  };
  void before_value();
  void new_line();
  template <class J>
  void write_free(const J& value);

  std::string out_;
  std::vector<Level> levels_;
  bool pretty_;
};

// Appends the quoted form of a string: only `"` `\` \b \t \n \f \r and \u00xx for other
// controls are escaped; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace korvane::codec
