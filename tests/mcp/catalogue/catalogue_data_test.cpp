// The catalogue's data: the 73 entries in the tool sets' order, the read-only hint
// where the tool sets put it, schemas of the one shape every MCP client accepts,
// and descriptions of one line of plain text with their stated lengths.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "mcp/catalogue/tool_catalogue.h"
#include "mcp/catalogue/tool_catalogue_text.h"
#include "agents/mcp_config/tool_sets.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Counts the bytes that are not UTF-8 continuation bytes (those of the form 10xxxxxx), which gives
// one per character for valid UTF-8. The text "≤5" is four bytes long and counts as 2.
std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Each property schema of `schema` (nested ones included), with a path for messages.
void for_each_property(const json& schema, const std::string& path,
                       const std::function<void(const std::string&, const json&)>& visit) {
  // A property is visited before the ones nested in it, and a schema without properties or items
  // ends the walk. The JSON object iterates its keys in sorted order, and the expected lists of
  // paths further down rely on that.
  if (schema.contains("properties"))
    for (const auto& [name, property] : schema["properties"].items()) {
      visit(path + "." + name, property);
      for_each_property(property, path + "." + name, visit);
    }
  // The element schema of an array is visited as if it were a property, under the path with "[]"
  // added, so it has to meet the same rules, a type included.
  if (schema.contains("items")) {
    visit(path + "[]", schema["items"]);
    for_each_property(schema["items"], path + "[]", visit);
  }
}

TEST(ToolCatalogue, HoldsTheToolSetsNamesInTheirOrder) {
  const auto catalogue = build_tool_catalogue();
  const auto rows = tool_rows();
  // Both sizes are asserted before the loop, because it indexes the two lists with the same i.
  ASSERT_EQ(catalogue.size(), kCatalogueSize);
  ASSERT_EQ(rows.size(), kCatalogueSize);
  std::set<std::string> names;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(catalogue[i].name, rows[i].name) << "entry " << i + 1;
    EXPECT_TRUE(catalogue[i].name.starts_with("korvane_")) << catalogue[i].name;
    names.insert(catalogue[i].name);
  }
  // The set drops repeats, so two entries with one name would make it smaller than the catalogue.
  EXPECT_EQ(names.size(), kCatalogueSize) << "names are unique";
  EXPECT_EQ(catalogue.front().name, "korvane_report_progress");
  EXPECT_EQ(catalogue.back().name, "korvane_validate_mermaid_diagram");
}

TEST(ToolCatalogue, CarriesTheReadOnlyHintExactlyWhereTheToolSetsSayAndTheFileAgrees) {
  const auto catalogue = build_tool_catalogue();
  // The built entries and the JSON text are checked side by side against the tool sets, so neither
  // form can carry a hint the other lacks.
  auto file = parse_json(tool_catalogue_json());
  ASSERT_TRUE(file) << file.error().text();
  ASSERT_EQ(file->size(), kCatalogueSize);
  std::size_t hinted = 0;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const ToolRow* row = find_tool_row(catalogue[i].name);
    ASSERT_NE(row, nullptr) << catalogue[i].name;
    SCOPED_TRACE(catalogue[i].name);
    if (row->read_only) {
      ++hinted;
      ASSERT_TRUE(catalogue[i].annotations.has_value());
      // The hint is optional inside the annotations, so it can be absent, false or true; only an
      // explicit true passes.
      EXPECT_EQ(catalogue[i].annotations->read_only_hint, std::optional<bool>(true));
      // The whole annotations object is compared, so a further key in it would fail. A missing one
      // becomes null and fails as well.
      EXPECT_EQ((*file)[i].value("annotations", json()), (json{{"readOnlyHint", true}}));
    } else {
      EXPECT_FALSE(catalogue[i].annotations.has_value());
      EXPECT_FALSE((*file)[i].contains("annotations"));
    }
    // Keys outside these four fail, so a new field in the JSON has to be added here on purpose.
    for (const auto& [key, value] : (*file)[i].items())
      EXPECT_TRUE(key == "name" || key == "description" || key == "inputSchema" || key == "annotations") << key;
  }
  // The loop compares the catalogue with the tool sets, so a hint added to both would pass it. The
  // fixed count catches that.
  EXPECT_EQ(hinted, 19u);
}

TEST(ToolCatalogue, EverySchemaIsAnObjectSchemaWithProperties) {
  for (const auto& tool : build_tool_catalogue()) {
    SCOPED_TRACE(tool.name);
    const json& schema = tool.input_schema;
    ASSERT_TRUE(schema.is_object());
    EXPECT_EQ(schema.value("type", json()), "object");
    ASSERT_TRUE(schema.contains("properties"));
    EXPECT_TRUE(schema["properties"].is_object());
    // Combining keywords such as oneOf, or additionalProperties, are refused at the top level.
    for (const auto& [key, value] : schema.items())
      EXPECT_TRUE(key == "type" || key == "properties" || key == "required") << "no other top-level key: " << key;
  }
}

TEST(ToolCatalogue, RequiredListsFollowTheArgumentFreeRulesAndNameDeclaredProperties) {
  // The eight tools without arguments: two still send an empty `required`.
  const std::set<std::string> empty_required{"korvane_list_tasks", "korvane_get_project_status"};
  const std::set<std::string> no_required{"korvane_get_design_system_context", "korvane_get_project_profile_context",
                                          "korvane_get_ops_rules_context",     "korvane_get_task_suggestions_context",
                                          "korvane_get_curator_context",       "korvane_get_review_planner_context"};
  for (const auto& tool : build_tool_catalogue()) {
    SCOPED_TRACE(tool.name);
    const json& schema = tool.input_schema;
    // The null default matters here: a missing `required` gives null, which is not equal to an
    // empty array, so leaving the key out is told apart from sending it empty.
    if (empty_required.contains(tool.name)) {
      EXPECT_EQ(schema["properties"], json::object());
      EXPECT_EQ(schema.value("required", json()), json::array());
    } else if (no_required.contains(tool.name)) {
      EXPECT_EQ(schema["properties"], json::object());
      EXPECT_FALSE(schema.contains("required"));
    } else if (tool.name == "korvane_list_backlog_candidates") {
      EXPECT_EQ(schema.value("required", json()), json::array()) << "both arguments are optional";
      EXPECT_EQ(schema["properties"].size(), 2u);
    } else {
      // Tools outside the groups above must require at least one argument. A new tool whose
      // arguments are all optional needs a branch of its own.
      ASSERT_TRUE(schema.contains("required"));
      EXPECT_FALSE(schema["required"].empty());
    }
    // The signature is that of a for_each_property visitor, so one check serves the top level and
    // the nested objects. An ASSERT inside it ends the check of that object, not the test.
    auto check_required = [&](const std::string& path, const json& object) {
      if (!object.contains("required")) return;
      std::set<std::string> seen;
      for (const auto& name : object["required"]) {
        ASSERT_TRUE(name.is_string()) << path;
        EXPECT_TRUE(object["properties"].contains(name.get<std::string>())) << path << " requires " << name;
        // insert() reports false for a name that is already in the set, which is how a repeated
        // entry is found.
        EXPECT_TRUE(seen.insert(name.get<std::string>()).second) << path << " lists " << name << " twice";
      }
    };
    check_required("", schema);
    for_each_property(schema, "", check_required);
  }
}

TEST(ToolCatalogue, PropertySchemasUseOnlyTheCatalogueKeywordsAndTypes) {
  const std::set<std::string> keywords{"default",  "description", "enum",       "items",    "maxItems", "maximum",
                                       "minItems", "minimum",     "properties", "required", "type"};
  const std::set<std::string> types{"string", "integer", "number", "array", "object"};
  const json nullable = json::array({"string", "null"});
  std::vector<std::string> nullable_properties;
  std::vector<std::string> fractional_bounds;
  for (const auto& tool : build_tool_catalogue()) {
    for_each_property(tool.input_schema, tool.name, [&](const std::string& path, const json& property) {
      SCOPED_TRACE(path);
      // A failed ASSERT leaves this one visit, and the walk goes on to the next property.
      ASSERT_TRUE(property.is_object());
      for (const auto& [key, value] : property.items()) EXPECT_TRUE(keywords.contains(key)) << key;
      ASSERT_TRUE(property.contains("type"));
      const json& type = property["type"];
      // A type may be one plain name or exactly the pair string and null, in that order.
      // Properties with the pair are collected so that the full list can be compared at the end.
      if (type == nullable) {
        nullable_properties.push_back(path);
      } else {
        ASSERT_TRUE(type.is_string() && types.contains(type.get<std::string>())) << type;
      }
      // A nullable property counts as a string, so it may have an enum.
      const bool is_string = type == "string" || type == nullable;
      const bool is_number = type == "integer" || type == "number";
      const bool is_array = type == "array";
      // These lines read as "if the keyword is present, the type must fit it"; a property without
      // the keyword passes.
      EXPECT_TRUE(!property.contains("enum") || is_string);
      EXPECT_TRUE(!property.contains("minimum") || is_number);
      EXPECT_TRUE(!property.contains("maximum") || is_number);
      EXPECT_TRUE(!property.contains("items") || is_array);
      EXPECT_TRUE(!property.contains("minItems") || is_array);
      EXPECT_TRUE(!property.contains("maxItems") || is_array);
      EXPECT_TRUE(!property.contains("properties") || type == "object");
      EXPECT_TRUE(!property.contains("default") || path == "korvane_add_discussion.artifact_path");
      for (const char* bound : {"minimum", "maximum", "minItems", "maxItems"}) {
        if (!property.contains(bound)) continue;
        // A bound written with a decimal point is a float even when its value is whole. Such
        // bounds are noted by path and compared below, and the others must be integers.
        if (property[bound].is_number_float()) {
          fractional_bounds.push_back(path + " " + bound);
        } else {
          EXPECT_TRUE(property[bound].is_number_integer()) << bound;
        }
      }
    });
  }
  // Exact lists, in catalogue order and then by property name, so a tool that gains or loses a
  // nullable property fails here. Moving an entry past another one in the list changes the order
  // too.
  EXPECT_EQ(nullable_properties,
            (std::vector<std::string>{"korvane_update_architecture_intel.payload.diagram",
                                      "korvane_update_backlog_item.duplicate_of", "korvane_update_backlog_item.epic",
                                      "korvane_update_backlog_item.module", "korvane_update_backlog_item.size"}));
  // The minimum comes before the maximum because that is the order of the bounds in the loop
  // above.
  EXPECT_EQ(fractional_bounds,
            (std::vector<std::string>{"korvane_remember.importance minimum", "korvane_remember.importance maximum"}));
}

TEST(ToolCatalogue, DescriptionsAreOneLineOfPlainText) {
  auto plain = [](const std::string& where, std::string_view text) {
    EXPECT_FALSE(text.empty()) << where;
    // Only printable ASCII and the two signs the texts use; a curly quote pasted
    // by an editor shows up here.
    for (std::size_t i = 0; i < text.size();) {
      const auto c = static_cast<unsigned char>(text[i]);
      // The range is from the space to the tilde, so a newline or a tab falls outside it; this is
      // what keeps a text on one line.
      if (c >= 0x20 && c < 0x7F) {
        ++i;
        continue;
      }
      const std::string_view rest = text.substr(i);
      // Both signs take three bytes in UTF-8, hence the step of 3. A sign of another length would
      // need its own step, or the scan would land inside a character.
      if (rest.starts_with("—") || rest.starts_with("≤")) {
        i += 3;
        continue;
      }
      // The byte is shown as a number because it may not be printable, and the return limits each
      // text to one failure.
      ADD_FAILURE() << where << ": byte " << int(c) << " at " << i << " in \"" << text << "\"";
      return;
    }
  };
  for (const auto& tool : build_tool_catalogue()) {
    plain(tool.name, tool.description);
    for_each_property(tool.input_schema, tool.name, [&](const std::string& path, const json& property) {
      // Property descriptions are optional, but one that is present must meet the same rule as a
      // tool's and may not be empty.
      if (property.contains("description")) plain(path, property["description"].get<std::string>());
    });
  }
}

TEST(ToolCatalogue, DescriptionsWithAStatedLengthHaveIt) {
  struct Case {
    std::size_t entry;
    std::size_t characters;
  };
  // The entry numbers count from 1, so {7, 873} is the tool at index 6. Rewording one of these
  // descriptions, or putting a tool in ahead of it, means changing this table as well.
  const Case cases[] = {{7, 873},   {8, 781},  {9, 1014}, {10, 889}, {11, 562}, {41, 822}, {42, 625},
                        {43, 1146}, {55, 615}, {58, 847}, {59, 668}, {60, 778}, {61, 990}};
  const auto catalogue = build_tool_catalogue();
  for (const auto& c : cases) {
    const auto& tool = catalogue.at(c.entry - 1);
    // The lengths are in characters: a text with one long dash has two bytes more than its stated
    // length, so size() would not do.
    EXPECT_EQ(code_points(tool.description), c.characters) << "entry " << c.entry << " " << tool.name;
  }
}

}  // namespace
}  // namespace korvane::mcp
