// Copying field values and rendering them as text.
#include "base/logging/field.h"

#include <charconv>

#include <fmt/format.h>

namespace korvane::logging {

namespace {

// Moves fields between the borrowed form of a log call and the owned form a span keeps, and
// renders values as text. Each conversion visits the variant with several lambdas merged into one
// callable: the text overload changes the representation, while the generic one passes numbers and
// bools through unchanged.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

template <typename Int>
void append_integer(std::string& out, Int value) {
  // The longest 64-bit integers take 20 characters, such as -9223372036854775808, so the buffer
  // cannot run out and ec goes unread.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

}  // namespace

OwnedField::OwnedField(const Field& field)
    : name(field.name),
      value(std::visit(Overloaded{[](std::string_view v) -> OwnedValue { return std::string(v); },
                                  [](auto v) -> OwnedValue { return v; }},
                       field.value)) {}

// The returned name and text point into this object, so the result must not outlive it.
Field OwnedField::view() const {
  return Field(name, std::visit(Overloaded{[](const std::string& v) -> FieldValue { return std::string_view(v); },
                                           [](auto v) -> FieldValue { return v; }},
                                value));
}

void append_value(std::string& out, const FieldValue& value) {
  std::visit(Overloaded{[&](std::string_view v) { out += v; }, [&](std::int64_t v) { append_integer(out, v); },
                        [&](std::uint64_t v) { append_integer(out, v); },
                        [&](double v) { fmt::format_to(std::back_inserter(out), "{}", v); },
                        [&](bool v) { out += v ? "true" : "false"; }},
             value);
}

std::string render_value(const FieldValue& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace korvane::logging
