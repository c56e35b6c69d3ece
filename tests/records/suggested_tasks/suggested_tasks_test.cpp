// suggested-tasks.json: both shapes, the three spellings of the list key, entry defaults,
// the array form of an entry, and what makes the whole file fail.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/suggested_tasks/suggested_tasks.h"

namespace {

using korvane::records::read_suggested_tasks_file;
using korvane::records::SuggestedTaskSpec;
using Specs = std::vector<SuggestedTaskSpec>;

// Once the text is valid JSON, a fault in its content gives this one message, with no hint of the
// field or position. Text that is not valid JSON keeps its own message with a column.
constexpr const char* kNeither = "data did not match any variant of untagged enum SuggestedTasksFile";

TEST(SuggestedTasksFile, GoodFiles) {
  // Specs list title, brief, type and area in that order. A missing title or brief becomes an
  // empty string, a missing type or area stays unset. Entries written as arrays may stop early:
  // `["A","B"]` leaves the last two unset.
  const struct {
    const char* name;
    const char* json;
    Specs specs;
  } cases[] = {
      {"tasks",
       R"({"tasks":[{"title":"A","brief":"B","type":"bug","area":"src/a.rs"}]})",
       {{"A", "B", "bug", "src/a.rs"}}},
      {"starterTasks, defaults",
       R"({"starterTasks":[{"title":"A","type":"task"}]})",
       {{"A", "", "task", std::nullopt}}},
      {"starter_tasks", R"({"starter_tasks":[{"brief":"only"}]})", {{"", "only", std::nullopt, std::nullopt}}},
      {"bare list",
       R"( [{"title":"A"},{"title":"B","area":null}] )",
       {{"A", "", std::nullopt, std::nullopt}, {"B", "", std::nullopt, std::nullopt}}},
      {"entry as array", R"([["A","B"]])", {{"A", "B", std::nullopt, std::nullopt}}},
      {"entry as full array", R"([["A","B","bug",null]])", {{"A", "B", "bug", std::nullopt}}},
      {"null type", R"({"tasks":[{"type":null}]})", {{"", "", std::nullopt, std::nullopt}}},
      {"other keys skipped", R"({"status":"done","tasks":[],"note":{"x":[1]}})", {}},
      {"unknown entry keys", R"([{"title":"A","priority":[1,2]}])", {{"A", "", std::nullopt, std::nullopt}}},
      {"empty bare list", "[]", {}},
  };
  for (const auto& c : cases) {
    auto specs = read_suggested_tasks_file(c.json);
    // A failed read ends the test here, before the result is dereferenced; the name tells which
    // row it was.
    ASSERT_TRUE(specs.has_value()) << c.name << ": " << specs.error();
    EXPECT_EQ(*specs, c.specs) << c.name;
  }
}

TEST(SuggestedTasksFile, BadFiles) {
  // Null is accepted for type and area but not for title or brief, whose default applies only when
  // the key is absent. Two list keys fail even if both lists are empty. In "wrapped as array" the
  // inner list is taken for an entry, so an object stands where its title text belongs. The last
  // three rows are syntax faults: the open list ends at column 10, the stray x is at column 4, and
  // empty input is reported at column 0.
  const struct {
    const char* name;
    const char* json;
    const char* message;
  } cases[] = {
      {"two spellings", R"({"tasks":[],"starter_tasks":[]})", kNeither},
      {"same key twice", R"({"tasks":[{"title":"A"}],"tasks":[]})", kNeither},
      {"no list key", R"({"items":[]})", kNeither},
      {"null list", R"({"tasks":null})", kNeither},
      {"null title", R"({"tasks":[{"title":null}]})", kNeither},
      {"null title in bare list", R"([{"title":null}])", kNeither},
      {"brief not text", R"([{"brief":3}])", kNeither},
      {"entry twice the same key", R"([{"title":"A","title":"B"}])", kNeither},
      {"five elements", R"([["a","b","c","d","e"]])", kNeither},
      {"wrapped as array", R"([[{"title":"A"}]])", kNeither},
      {"scalar", R"("tasks")", kNeither},
      {"not json", "{\"tasks\":[", "EOF while parsing a list at line 1 column 10"},
      {"trailing text", "[] x", "trailing characters at line 1 column 4"},
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    auto specs = read_suggested_tasks_file(c.json);
    ASSERT_FALSE(specs.has_value()) << c.name;
    // On failure the error is the message text itself, so it is compared directly.
    EXPECT_EQ(specs.error(), c.message) << c.name;
  }
}

}  // namespace
