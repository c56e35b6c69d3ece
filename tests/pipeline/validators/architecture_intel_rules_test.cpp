// Architecture intel payloads, good and bad, with the violations each one gives.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "pipeline/validators/architecture_intel_rules.h"
#include "pipeline/validators/validator_test_support.h"

namespace korvane::validators {
namespace {

using nlohmann::json;

// The sample tile that four scorecard hints end with. The expected hint text below is joined from
// this constant, so its spacing must match the rules character for character.
const std::string kTile =
    R"({ "category": "files", "label": "new files", "items": [{ "name": "src/foo.ts", "note": "new module" }] })";

// The payload that must pass the "full" pass with no violation. It leans on the optional parts:
// diagram is null, and the one item has a name but no note. Keep every other field filled, because
// an empty list of violations is what the last check of the table test expects from it.
json good_full() {
  return json::parse(R"({
    "summary": "Split the store.", "diagram": null,
    "scorecard": [{"category": "files", "label": "new files", "items": [{"name": "src/a.ts"}]}],
    "phases": [{"number": 1, "title": "Store", "verification": ["tests pass"], "effort": "Small"}]})");
}

// One row of the table: the pass word, the payload as JSON text, and the violations it must give.
// The payload stays text so that a row can show exactly what was submitted, including value types
// such as 2.0 against 2.
struct IntelCase {
  const char* name;
  std::string pass;
  std::string payload;
  // Each string is the code, a colon and the message. The whole list is compared, so order,
  // repeats and extra entries count, and an empty list means the payload passes.
  std::vector<std::string> expected;
};

// Absent and null differ here: `{}` passes the decisions pass while `"decisions": null` is
// refused, and an absent scorecard is "missing" while a null one is "not an array". Text of spaces
// or of the wrong type counts as empty, so what = 3 reads as empty and category 7 is quoted as ''.
// An entry that is no object, such as "x" or 5, gets the same field violations as an empty object.
TEST(ArchitectureIntelRules, TableOfPayloads) {
  // Number edges: -1 is accepted as a phase number, 2.0 is refused because it is stored as
  // floating point, and 18446744073709551615 is refused although it is whole, being above the
  // signed 64-bit range. Verification needs only one element of some kind, since [0] passes. Of
  // the seven mixed items, six are refused, each with its JSON type named, and {"name": "ok"} is
  // not. With a wrong pass word the payload is not judged: `{"summary": 1}` under an empty pass
  // gives the pass violation alone.
  const std::vector<IntelCase> cases = {
      {"decisions with an empty payload pass", "decisions", "{}", {}},
      {"decisions null is not an array",
       "decisions",
       R"({"decisions": null, "x": 1})",
       {"arch_intel_decisions_not_array: decisions must be an array"}},
      {"three options",
       "decisions",
       R"({"decisions": [{"what": "w", "why": "y", "options": [{}, {}, {}]}]})",
       {"arch_decision_invalid_options: decisions[0].options must be an array of exactly two options"}},
      {"a blank second label",
       "decisions",
       R"({"decisions": [{"what": "w", "why": "y", "options": [{"label": "a"}, {"label": " "}]}]})",
       {"arch_decision_option_missing_label: decisions[0].options[1].label is empty"}},
      {"an empty decision",
       "decisions",
       R"({"decisions": [{"what": 3}, "x"]})",
       {"arch_decision_missing_what: decisions[0].what is empty",
        "arch_decision_missing_why: decisions[0].why is empty",
        "arch_decision_invalid_options: decisions[0].options must be an array of exactly two options",
        "arch_decision_missing_what: decisions[1].what is empty",
        "arch_decision_missing_why: decisions[1].why is empty",
        "arch_decision_invalid_options: decisions[1].options must be an array of exactly two options"}},
      {"full with an empty payload",
       "full",
       "{}",
       {"arch_full_missing_summary: summary is empty", "arch_full_missing_scorecard: scorecard is missing",
        "arch_full_missing_phases: phases must be a non-empty array"}},
      {"a diagram object",
       "full",
       R"({"summary": "s", "diagram": {}, "scorecard": null, "phases": []})",
       {"arch_full_invalid_diagram: diagram must be a string of Mermaid source or null",
        "arch_full_scorecard_not_array: scorecard must be an array",
        "arch_full_missing_phases: phases must be a non-empty array"}},
      {"tile categories",
       "full",
       R"({"summary": "s", "scorecard": [{"category": "Files", "label": "l", "items": []},
           {"category": 7, "label": "", "items": {}}, 5], "phases": [{"number": -1, "title": "t",
           "verification": [0], "effort": "Large"}]})",
       {"arch_scorecard_invalid_category: scorecard[0].category 'Files' is not in the canonical set",
        "arch_scorecard_invalid_category: scorecard[1].category '' is not in the canonical set",
        "arch_scorecard_missing_label: scorecard[1].label is empty",
        "arch_scorecard_items_not_array: scorecard[1].items must be an array",
        "arch_scorecard_invalid_category: scorecard[2].category '' is not in the canonical set",
        "arch_scorecard_missing_label: scorecard[2].label is empty",
        "arch_scorecard_items_not_array: scorecard[2].items must be an array"}},
      {"items of every type",
       "full",
       R"({"summary": "s", "scorecard": [{"category": "changes", "label": "l",
           "items": ["a", null, true, 1, [], {"name": " "}, {"name": "ok"}]}],
           "phases": [{"number": 1, "title": "t", "verification": [0], "effort": "Small"}]})",
       {"arch_scorecard_item_invalid_shape: scorecard[0].items[0] is a string — each item must be an object { name, "
        "note? } with a non-empty string `name`, not a string",
        "arch_scorecard_item_invalid_shape: scorecard[0].items[1] is null — each item must be an object { name, note? "
        "} with a non-empty string `name`, not a string",
        "arch_scorecard_item_invalid_shape: scorecard[0].items[2] is a boolean — each item must be an object { name, "
        "note? } with a non-empty string `name`, not a string",
        "arch_scorecard_item_invalid_shape: scorecard[0].items[3] is a number — each item must be an object { name, "
        "note? } with a non-empty string `name`, not a string",
        "arch_scorecard_item_invalid_shape: scorecard[0].items[4] is an array — each item must be an object { name, "
        "note? } with a non-empty string `name`, not a string",
        "arch_scorecard_item_invalid_shape: scorecard[0].items[5] is an object without a non-empty string `name` — "
        "each item must be an object { name, note? } with a non-empty string `name`, not a string"}},
      {"a phase of many faults",
       "full",
       R"({"summary": "s", "scorecard": [], "phases": [{"number": 2.0, "title": " ", "verification": [],
           "effort": "medium"}, {"number": 18446744073709551615, "title": "t", "verification": [1], "effort": 3}]})",
       {"arch_phase_missing_number: phases[0].number must be an integer",
        "arch_phase_missing_title: phases[0].title is empty",
        "arch_phase_missing_verification: phases[0].verification must be a non-empty array",
        "arch_phase_invalid_effort: phases[0].effort 'medium' is not in the canonical set",
        "arch_phase_missing_number: phases[1].number must be an integer",
        "arch_phase_invalid_effort: phases[1].effort '' is not in the canonical set"}},
      {"the pass word is exact",
       "Decisions",
       "{}",
       {"arch_intel_invalid_pass: pass 'Decisions' is not 'decisions' or 'full'"}},
      {"an empty pass", "", R"({"summary": 1})", {"arch_intel_invalid_pass: pass '' is not 'decisions' or 'full'"}},
  };
  for (const auto& c : cases) {
    // Puts the row's name into each failure message raised inside this loop body. Without it, a
    // mismatch would not tell which payload caused it.
    SCOPED_TRACE(c.name);
    // Parsing happens here, so a malformed payload literal throws and ends the test at that row
    // instead of being reported as a mismatch.
    EXPECT_EQ(code_messages(validate_architecture_intel(c.pass, json::parse(c.payload))), c.expected);
  }
  // No "full" row in the table passes, so this is the check that the full pass can accept a
  // payload at all.
  EXPECT_TRUE(validate_architecture_intel("full", good_full()).empty());
}

// Hints are left out of the table above, so they are checked here on their own. A few payloads are
// chosen so that together they raise each code in the expected map at least once.
TEST(ArchitectureIntelRules, HintsAreExact) {
  // Pins the length of the sample by itself, so a space lost or added in the constant shows up as
  // a plain count next to the longer hint mismatches.
  EXPECT_EQ(kTile.size(), 104u);
  // Keyed by code, so the comparison at the end does not depend on the order in which the payloads
  // raise the violations.
  std::map<std::string, std::string> hints;
  // Adds to the shared map through the reference capture. `emplace` keeps the first hint stored
  // for a code, so the summary violation, raised by each of the last three payloads, leaves a
  // single entry.
  const auto collect = [&](std::string_view pass, const std::string& payload) {
    for (const auto& v : validate_architecture_intel(pass, json::parse(payload))) hints.emplace(v.code, v.hint);
  };
  collect("x", "{}");
  // Needs a call of its own, because a value that is no array has no entries whose faults could be
  // collected.
  collect("decisions", R"({"decisions": 1})");
  // Two decisions are needed. Option labels are looked at only when there are exactly two options,
  // as the "three options" row shows, so `[{}, {}]` gives the label hint and the bare `{}` gives
  // the options hint. Both lack what and why.
  collect("decisions", R"({"decisions": [{"options": [{}, {}]}, {}]})");
  // The first tile has an items array with a bare string in it, which gives the item shape hint;
  // the second has no items, which gives the not-an-array hint. Both lack category and label. The
  // empty phase supplies the four phase hints.
  collect("full", R"({"diagram": 1, "scorecard": [{"items": ["a"]}, {}], "phases": [{}]})");
  // The scorecard can be malformed inside, of the wrong type, or absent, and one payload can show
  // just one of these, hence three calls for the full pass. This one and the next also lack
  // phases, which gives the missing phases hint.
  collect("full", R"({"scorecard": 1})");
  collect("full", R"({})");
  // The map is compared as a whole, so a code raised without an entry here fails, and so does an
  // entry that no payload above raises. A new rule therefore needs both a payload and its hint.
  const std::map<std::string, std::string> expected = {
      {"arch_intel_invalid_pass",
       "Set pass to 'decisions' (first pass: questions) or 'full' (second pass: summary + scorecard + phases)."},
      {"arch_intel_decisions_not_array",
       "Provide decisions as a JSON array (use [] when the architecture is unambiguous)."},
      {"arch_decision_missing_what", "State what is being decided, in business language (the question on the card)."},
      {"arch_decision_missing_why", "Explain why this decision matters so the builder can steer it."},
      {"arch_decision_option_missing_label", "Give each option a short business-language label."},
      {"arch_decision_invalid_options",
       "Provide exactly two recommended options; the builder may also answer freeform."},
      {"arch_full_missing_summary", "Lead with a plain-language business summary of the key architecture decisions."},
      {"arch_full_invalid_diagram", "Provide Mermaid source as a string, or omit / set null when there is no diagram."},
      {"arch_full_missing_scorecard",
       "Provide a scorecard array (use [] only when there is genuinely no work to count)."},
      {"arch_full_scorecard_not_array", "Provide the work scorecard as a JSON array of category tiles."},
      {"arch_scorecard_invalid_category",
       "Use one of: 'files', 'modules', 'functions', 'reusable', 'changes' (lowercase, exact match). A complete valid "
       "tile looks like: " +
           kTile},
      {"arch_scorecard_missing_label",
       "Give the category a display label, e.g. 'new files'. A complete valid tile looks like: " + kTile},
      {"arch_scorecard_item_invalid_shape",
       R"(Each item is an object like { "name": "src/foo.ts", "note": "new module" } — a bare string renders a blank )"
       "row. The `note` is optional. A complete valid tile looks like: " +
           kTile},
      {"arch_scorecard_items_not_array",
       "List the drill-down items as objects (use [] when there are none). A complete valid tile looks like: " + kTile},
      {"arch_full_missing_phases",
       "Emit the detailed implementation phases the implementer needs (one per scope phase)."},
      {"arch_phase_missing_number", "Number each phase to match the scope's declared phases."},
      {"arch_phase_missing_title", "Give the phase a short title."},
      {"arch_phase_missing_verification",
       "List at least one concrete verification check per phase (the implementer's contract)."},
      {"arch_phase_invalid_effort", "Set effort to 'Small', 'Medium', or 'Large' (exact match)."},
  };
  EXPECT_EQ(hints, expected);
}

}  // namespace
}  // namespace korvane::validators
