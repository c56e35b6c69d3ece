// YAML scalar resolution: which plain scalars read as null, booleans and
// numbers in korvane's YAML records. Quoted, block and tagged scalars are text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/yaml/yaml_tree.h"

namespace korvane::yaml {

struct YamlInteger {
  bool negative = false;        // true only for values below zero
  std::uint64_t magnitude = 0;  // absolute value

  std::optional<std::int64_t> as_i64() const;
  std::optional<std::uint64_t> as_u64() const;
};

// An untagged plain scalar: the only kind of node that resolves to more than text.
bool is_plain_untagged(const YNode& node);

// Plain empty, `~`, `null`, `Null` or `NULL`.
bool is_null(const YNode& node);
// The six words true, True, TRUE, false, False, FALSE (not yes/no/on/off).
std::optional<bool> as_bool(const YNode& node);
// Decimal digits, or 0x / 0o / 0b followed by hex, octal or binary digits, each
// with an optional sign; values beyond 64 bits are not integers.
std::optional<YamlInteger> as_int(const YNode& node);
// An integer as above, a decimal with a fraction and/or exponent, `.inf`
// (signed or not) or `.nan`, in the usual letter cases.
std::optional<double> as_float(const YNode& node);

// The same rules on the bare text of a plain scalar.
bool is_null_word(std::string_view text);
std::optional<bool> bool_word(std::string_view text);
std::optional<YamlInteger> integer_word(std::string_view text);
std::optional<double> float_word(std::string_view text);

// How a node reads, in the words of type errors: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", `string "x"`, "sequence", "map".
std::string describe_node(const YNode& node);

}  // namespace korvane::yaml
