// Fuzz target of the JSON codec: whatever the bytes, the reader must not crash, and what it
// accepts must survive writing and reading back unchanged. The record reader, the value
// skipper and the argument splitter run over the same bytes and must agree with parse_json.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"
#include "base/codec/json_text_source.h"
#include "base/codec/record.h"

namespace fuzz {

enum class Color { red, green, blue };

// Mixes a required string, optionals, a list, a map, an enum and a raw JSON value, so a single
// text can exercise many field kinds of the record reader at once.
struct Item {
  std::string name;
  std::optional<std::uint32_t> count;
  std::vector<std::int64_t> values;
  korvane::codec::Map<double> weights;
  Color color = Color::red;
  std::optional<nlohmann::json> extra;
  bool flag = false;
  bool operator==(const Item&) const = default;
};

struct Nothing {};

}  // namespace fuzz

template <>
struct korvane::codec::EnumSpec<fuzz::Color> {
  static constexpr std::array<std::string_view, 3> names{"red", "green", "blue"};
};

template <>
struct korvane::codec::Spec<fuzz::Item> {
  static constexpr std::string_view name = "Item";
  static inline const auto fields = std::tuple{
      req("name", &fuzz::Item::name),
      opt("count", &fuzz::Item::count),
      dflt("values", &fuzz::Item::values),
      dflt("weights", &fuzz::Item::weights),
      dflt("color", &fuzz::Item::color, fuzz::Color::red),
      opt("extra", &fuzz::Item::extra),
      nullable_dflt("flag", &fuzz::Item::flag, false),
  };
};

template <>
struct korvane::codec::Spec<fuzz::Nothing> {
  static constexpr std::string_view name = "Nothing";
  static inline const auto fields = std::tuple{};
};

namespace {

using namespace korvane::codec;
using fuzz::Color;
using fuzz::Item;
using fuzz::Nothing;

// Aborting raises SIGABRT, which lets a driver with a handler for it save the input. Only the size
// is printed, since the bytes may be unprintable.
[[noreturn]] void broken(const char* what, std::string_view text) {
  std::fprintf(stderr, "invariant broken: %s\ninput (%zu bytes)\n", what, text.size());
  std::abort();
}

// JSON has no spelling for infinity or NaN, so a tree that holds one cannot be expected to read
// back equal, and check() leaves it out of the round trip. Iterating an object visits its values,
// so the search covers both objects and arrays at any depth.
bool has_non_finite(const nlohmann::json& v) {
  if (v.is_number_float()) return !std::isfinite(v.get<double>());
  if (v.is_structured()) {
    for (const auto& item : v) {
      if (has_non_finite(item)) return true;
    }
  }
  return false;
}

// Uses parse_json as the reference and compares the other readers with it. Each disagreement ends
// in broken(), which does not return, so later steps may rely on the earlier comparisons.
void check(std::string_view text) {
  const auto parsed = parse_json(text);

  // The skipper accepts exactly what the parser accepts (it has no nesting limit).
  JsonTextSource skipper(text);
  // finish() runs only after a successful skip(), so skipped holds the first error of the two
  // steps.
  auto skipped = skipper.skip();
  if (skipped) skipped = skipper.finish();
  if (parsed.has_value() && !skipped.has_value()) broken("skip refused a parsed text", text);
  // The nesting limit is the one difference allowed: for a text nested too deeply, neither the
  // skipper's verdict nor its error is compared. For other refusals the error texts must match as
  // well.
  if (!parsed.has_value() && parsed.error().message != "recursion limit exceeded") {
    if (skipped.has_value()) broken("skip took a text the parser refused", text);
    if (skipped.error().text() != parsed.error().text()) broken("skip and parse disagree", text);
  }

  if (parsed.has_value() && !has_non_finite(*parsed)) {
    const std::string compact = to_compact_json(*parsed);
    const auto again = parse_json(compact);
    if (!again.has_value() || *again != *parsed) broken("compact text did not read back", text);
    // nlohmann treats 1 and 1.0 as equal, so tree equality alone would not show that a second
    // writing differs from the first.
    if (to_compact_json(*again) != compact) broken("compact text is not stable", text);
    const auto pretty = parse_json(to_pretty_json(*parsed));
    if (!pretty.has_value() || *pretty != *parsed) broken("pretty text did not read back", text);
  }

  // A record without fields reads any object or array whose values are well formed.
  const auto nothing = from_text<Nothing>(text);
  // Checked in one direction only, because a text such as 3 is well formed but is neither an
  // object nor an array.
  if (nothing.has_value() && !skipped.has_value()) broken("record took malformed text", text);

  const auto item = from_text<Item>(text);
  if (item.has_value()) {
    if (!parsed.has_value()) broken("record took text the parser refused", text);
    const auto back = from_text<Item>(to_pretty(*item));
    // Both sides are compared as value trees, so Item's own operator== plays no part here.
    if (!back.has_value() || !(to_value(*back) == to_value(*item))) broken("record round trip", text);
    const auto from_tree = from_value<Item>(to_value(*item));
    if (!from_tree.has_value()) broken("value tree of a record did not read", text);
  }
  // A well-formed tree need not fit Item, so the result is dropped; only a crash or a sanitizer
  // report counts.
  if (parsed.has_value()) (void)from_value<Item>(*parsed);

  const auto args = CommandArgs::parse(text);
  // Compared with the skipper and not the parser, so deeply nested text gets no exception here.
  // The rule holds both ways: a text that one accepts, the other must accept.
  if (args.has_value() != skipped.has_value()) broken("argument text and skip disagree", text);
  if (args.has_value()) {
    (void)command_arg<Item>(*args, "item", "fuzz");
    (void)command_arg<std::optional<Color>>(*args, "color", "fuzz");
  }
}

}  // namespace

// The view borrows the bytes and is bounded by size alone, so the data needs no closing NUL and
// may contain NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
