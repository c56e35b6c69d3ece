// Named fields of log events and spans: borrowed for an event, owned by a span.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::logging {

using FieldValue = std::variant<std::string_view, std::int64_t, std::uint64_t, double, bool>;

// A field whose texts live at least as long as the log call that carries it.
struct Field {
  std::string_view name;
  FieldValue value;

  Field(std::string_view n, std::string_view v) : name(n), value(v) {}
  // Without this a string literal would convert to bool before string_view.
  Field(std::string_view n, const char* v) : name(n), value(std::string_view(v ? v : "")) {}
  template <std::same_as<bool> B>
  Field(std::string_view n, B v) : name(n), value(v) {}
  template <std::signed_integral I>
  requires(!std::same_as<I, bool>) Field(std::string_view n, I v) : name(n), value(static_cast<std::int64_t>(v)) {}
  template <std::unsigned_integral U>
  requires(!std::same_as<U, bool>) Field(std::string_view n, U v) : name(n), value(static_cast<std::uint64_t>(v)) {}
  template <std::floating_point F>
  Field(std::string_view n, F v) : name(n), value(static_cast<double>(v)) {}
  template <std::same_as<FieldValue> V>
  Field(std::string_view n, const V& v) : name(n), value(v) {}
};

using OwnedValue = std::variant<std::string, std::int64_t, std::uint64_t, double, bool>;

// A field kept beyond the call that made it (span fields, captured events).
struct OwnedField {
  std::string name;
  OwnedValue value;

  explicit OwnedField(const Field& field);
  Field view() const;
};

// The value as the console shows it: texts as they are, numbers in shortest form.
std::string render_value(const FieldValue& value);
void append_value(std::string& out, const FieldValue& value);

}  // namespace korvane::logging
