// The JSON library's heavy templates for the two value types korvane uses, declared as
// compiled elsewhere: a unit that includes the library then calls the one copy that
// json_instances.cpp compiles instead of compiling and optimising its own (dozens of units
// each compiled the value type's members, its parser, lexer and serializer again).
// The shim <nlohmann/json.hpp> includes it right after the library itself.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Sanitized units (the fuzzers) keep their own instrumented copies.
#if defined(KORVANE_JSON_INSTANTIATE)
#define KORVANE_JSON_ONCE template
#elif !defined(__SANITIZE_ADDRESS__)
#define KORVANE_JSON_ONCE extern template
#endif

#ifdef KORVANE_JSON_ONCE
namespace korvane::json_instances {
// What korvane's parse calls read from: a string's iterators, or a pointer range (string
// views and character arrays).
using StringInput = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
using PointerInput = nlohmann::detail::iterator_input_adapter<const char*>;
}  // namespace korvane::json_instances

// The parser's loop is a member template, which the class's instantiation leaves out.
#define KORVANE_JSON_READER(Json, Input)                                            \
  KORVANE_JSON_ONCE class nlohmann::detail::lexer<Json, Input>;                     \
  KORVANE_JSON_ONCE class nlohmann::detail::parser<Json, Input>;                    \
  KORVANE_JSON_ONCE bool nlohmann::detail::parser<Json, Input>::sax_parse_internal( \
      nlohmann::detail::json_sax_dom_parser<Json>*);                                \
  KORVANE_JSON_ONCE bool nlohmann::detail::parser<Json, Input>::sax_parse_internal( \
      nlohmann::detail::json_sax_dom_callback_parser<Json>*)

#define KORVANE_JSON_VALUE(Json)                                                \
  KORVANE_JSON_ONCE class nlohmann::detail::iter_impl<const Json>;              \
  KORVANE_JSON_ONCE class nlohmann::detail::serializer<Json>;                   \
  KORVANE_JSON_ONCE class nlohmann::detail::json_sax_dom_parser<Json>;          \
  KORVANE_JSON_ONCE class nlohmann::detail::json_sax_dom_callback_parser<Json>; \
  KORVANE_JSON_READER(Json, korvane::json_instances::StringInput);              \
  KORVANE_JSON_READER(Json, korvane::json_instances::PointerInput)

KORVANE_JSON_ONCE class nlohmann::basic_json<>;
KORVANE_JSON_ONCE class nlohmann::basic_json<nlohmann::ordered_map>;
KORVANE_JSON_VALUE(nlohmann::json);
KORVANE_JSON_VALUE(nlohmann::ordered_json);

#undef KORVANE_JSON_VALUE
#undef KORVANE_JSON_READER
#undef KORVANE_JSON_ONCE
#endif
