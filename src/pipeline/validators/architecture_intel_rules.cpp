// Values are looked up with find on objects only, never operator[], so a
// payload of any shape is examined without throwing.
#include "pipeline/validators/architecture_intel_rules.h"

#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace korvane::validators {
namespace {

using nlohmann::json;

// Checks a submitted payload against the rules of its pass and collects each broken rule as a
// code, a message naming the place and a hint for correcting it. The pass name selects one of two
// walks over the payload, and the full walk hands every tile and phase to a check of its own. The
// checks append to one list and mostly carry on after a failure, so one submission can report
// several problems at once. Lookups give a null pointer for an absent member and the predicates
// accept null, which lets the rules chain the two without guards.
constexpr std::string_view kExampleTile =
    R"({ "category": "files", "label": "new files", "items": [{ "name": "src/foo.ts", "note": "new module" }] })";

std::string pos(std::size_t value) { return std::to_string(value); }

// A holder that is not an object gives null just like an absent key, so a tile submitted as the
// string "files" simply has no category, label or items. The pointer refers into the payload and
// is valid only as long as the payload is.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool non_blank_text(const json* value) {
  // The type test must come before get_ref, which throws when the value is not a string. Text made
  // of white space alone counts as blank.
  return value && value->is_string() && !trim_white_space(value->get_ref<const std::string&>()).empty();
}

bool is_json_integer(const json* value) {
  // Floating-point values fail here even when they are whole: 2 passes, 2.0 does not.
  if (!value || !value->is_number_integer()) return false;
  // The library parses non-negative integers as unsigned 64-bit, so 9223372036854775808 reaches
  // this line and is refused for being one above the signed maximum. Negative values are already
  // signed and need no bound.
  if (value->is_number_unsigned())
    return value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return true;
}

bool is_string_in(const json* value, std::initializer_list<std::string_view> words) {
  if (!value || !value->is_string()) return false;
  const auto& text = value->get_ref<const std::string&>();
  for (const auto word : words)
    if (text == word) return true;
  return false;
}

// The submitted text when it is a JSON string; nothing between the quotes otherwise.
std::string quoted_text(const json* value) {
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string item_type_word(const json& item) {
  // Called only for an item that failed the name test, so an object can be reported as lacking its
  // name. The default covers the signed, unsigned and floating-point number kinds.
  switch (item.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object without a non-empty string `name`";
    default: return "a number";
  }
}

// Hints passed in end with "looks like: ", because the example tile is appended directly behind
// them.
std::string with_tile(std::string_view hint) { return std::string(hint) + std::string(kExampleTile); }

void check_tile(const json& tile, std::size_t t, Violations& out) {
  const std::string at = "scorecard[" + pos(t) + "]";
  // May be null; the word test then fails and the message shows empty quotes.
  const json* category = member(tile, "category");
  if (!is_string_in(category, {"files", "modules", "functions", "reusable", "changes"}))
    out.push_back({"arch_scorecard_invalid_category",
                   at + ".category '" + quoted_text(category) + "' is not in the canonical set",
                   with_tile("Use one of: 'files', 'modules', 'functions', 'reusable', 'changes' (lowercase, exact "
                             "match). A complete valid tile looks like: ")});
  if (!non_blank_text(member(tile, "label")))
    out.push_back({"arch_scorecard_missing_label", at + ".label is empty",
                   with_tile("Give the category a display label, e.g. 'new files'. A complete valid tile looks "
                             "like: ")});
  const json* items = member(tile, "items");
  if (!items || !items->is_array()) {
    out.push_back({"arch_scorecard_items_not_array", at + ".items must be an array",
                   with_tile("List the drill-down items as objects (use [] when there are none). A complete valid "
                             "tile looks like: ")});
    // The loop below dereferences `items`, so the check has to stop here. Category and label
    // problems are already recorded by now.
    return;
  }
  for (std::size_t i = 0; i < items->size(); ++i) {
    const json& item = items->at(i);
    // Only the name decides, the note is not examined. For a bare string as first item of the
    // first tile the message starts "scorecard[0].items[0] is a string".
    if (non_blank_text(member(item, "name"))) continue;
    out.push_back(
        {"arch_scorecard_item_invalid_shape",
         at + ".items[" + pos(i) + "] is " + item_type_word(item) +
             " — each item must be an object { name, note? } with a non-empty string `name`, not a string",
         with_tile(R"(Each item is an object like { "name": "src/foo.ts", "note": "new module" } — a bare )"
                   "string renders a blank row. The `note` is optional. A complete valid tile looks like: ")});
  }
}

void check_phase(const json& phase, std::size_t p, Violations& out) {
  const std::string at = "phases[" + pos(p) + "]";
  if (!is_json_integer(member(phase, "number")))
    out.push_back({"arch_phase_missing_number", at + ".number must be an integer",
                   "Number each phase to match the scope's declared phases."});
  if (!non_blank_text(member(phase, "title")))
    out.push_back({"arch_phase_missing_title", at + ".title is empty", "Give the phase a short title."});
  const json* verification = member(phase, "verification");
  // The array test has to precede empty(), which is false for any JSON string and would let "run
  // the tests" pass as a list.
  if (!verification || !verification->is_array() || verification->empty())
    out.push_back({"arch_phase_missing_verification", at + ".verification must be a non-empty array",
                   "List at least one concrete verification check per phase (the implementer's contract)."});
  const json* effort = member(phase, "effort");
  // The comparison is case-sensitive, so "small" is reported as "phases[0].effort 'small' is not
  // in the canonical set".
  if (!is_string_in(effort, {"Small", "Medium", "Large"}))
    out.push_back({"arch_phase_invalid_effort",
                   at + ".effort '" + quoted_text(effort) + "' is not in the canonical set",
                   "Set effort to 'Small', 'Medium', or 'Large' (exact match)."});
}

Violations full_pass(const json& payload) {
  Violations out;
  if (!non_blank_text(member(payload, "summary")))
    out.push_back({"arch_full_missing_summary", "summary is empty",
                   "Lead with a plain-language business summary of the key architecture decisions."});
  // An absent diagram and an explicit null both pass; only a present value of another type, such
  // as a number or an object, is reported.
  if (const json* diagram = member(payload, "diagram"); diagram && !diagram->is_string() && !diagram->is_null())
    out.push_back({"arch_full_invalid_diagram", "diagram must be a string of Mermaid source or null",
                   "Provide Mermaid source as a string, or omit / set null when there is no diagram."});
  const json* scorecard = member(payload, "scorecard");
  // Only an absent key counts as missing. An explicit null is a present value and is reported by
  // the next branch as not being an array.
  if (!scorecard) {
    out.push_back({"arch_full_missing_scorecard", "scorecard is missing",
                   "Provide a scorecard array (use [] only when there is genuinely no work to count)."});
  } else if (!scorecard->is_array()) {
    out.push_back({"arch_full_scorecard_not_array", "scorecard must be an array",
                   "Provide the work scorecard as a JSON array of category tiles."});
  } else {
    // An empty scorecard runs no tile check and so passes, whereas an empty `phases` array below
    // is a violation.
    for (std::size_t t = 0; t < scorecard->size(); ++t) check_tile(scorecard->at(t), t, out);
  }
  const json* phases = member(payload, "phases");
  if (!phases || !phases->is_array() || phases->empty()) {
    out.push_back({"arch_full_missing_phases", "phases must be a non-empty array",
                   "Emit the detailed implementation phases the implementer needs (one per scope phase)."});
  } else {
    for (std::size_t p = 0; p < phases->size(); ++p) check_phase(phases->at(p), p, out);
  }
  return out;
}

Violations decisions_pass(const json& payload) {
  const json* decisions = member(payload, "decisions");
  // Leaving the key out is accepted and has the same result as an empty array.
  if (!decisions) return {};
  if (!decisions->is_array())
    return {{"arch_intel_decisions_not_array", "decisions must be an array",
             "Provide decisions as a JSON array (use [] when the architecture is unambiguous)."}};
  Violations out;
  for (std::size_t d = 0; d < decisions->size(); ++d) {
    const json& decision = decisions->at(d);
    const std::string at = "decisions[" + pos(d) + "]";
    if (!non_blank_text(member(decision, "what")))
      out.push_back({"arch_decision_missing_what", at + ".what is empty",
                     "State what is being decided, in business language (the question on the card)."});
    if (!non_blank_text(member(decision, "why")))
      out.push_back({"arch_decision_missing_why", at + ".why is empty",
                     "Explain why this decision matters so the builder can steer it."});
    const json* options = member(decision, "options");
    // The size test also protects the at() calls below, which throw outside the array. An option
    // given as a bare string has no label member and is reported as lacking its label.
    if (options && options->is_array() && options->size() == 2) {
      for (std::size_t o = 0; o < 2; ++o)
        if (!non_blank_text(member(options->at(o), "label")))
          out.push_back({"arch_decision_option_missing_label", at + ".options[" + pos(o) + "].label is empty",
                         "Give each option a short business-language label."});
    } else {
      // This replaces the label checks: with three options the count is reported once and no label
      // is looked at.
      out.push_back({"arch_decision_invalid_options", at + ".options must be an array of exactly two options",
                     "Provide exactly two recommended options; the builder may also answer freeform."});
    }
  }
  return out;
}

}  // namespace

// The pass name is compared exactly, and an unknown one returns before the payload is looked at.
Violations validate_architecture_intel(std::string_view pass, const nlohmann::json& payload) {
  if (pass == "full") return full_pass(payload);
  if (pass == "decisions") return decisions_pass(payload);
  return {{"arch_intel_invalid_pass", "pass '" + std::string(pass) + "' is not 'decisions' or 'full'",
           "Set pass to 'decisions' (first pass: questions) or 'full' (second pass: summary + scorecard + phases)."}};
}

}  // namespace korvane::validators
