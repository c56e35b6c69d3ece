// Task command helpers: leading digits, distinct names, the git call texts, task events.
#include "store/task_store/command_helpers.h"

#include <gtest/gtest.h>

#include "store/task_store/task_events.h"
#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

// Checks the small helpers behind task commands on plain values, with no task folder or git
// process involved. Leading digits are read up to the first other character, and a number too
// large for 32 bits gives nothing instead of a cut-off value: 4294967295 is accepted, 4294967296
// is not. The event tests append to an in-memory state and check both the event and the state's
// updated_at, which the append also moves.
TEST(TakeLeadingDigits, ReadsTheDigitsAtTheStart) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> expected;
  };
  for (const auto& c : {Case{"2", 2}, Case{"2.45.1", 2}, Case{"2abc", 2}, Case{"0042rc", 42},
                        Case{"4294967295", 4294967295u}, Case{"", std::nullopt}, Case{"v2", std::nullopt},
                        Case{"4294967296", std::nullopt}, Case{"99999999999", std::nullopt}}) {
    EXPECT_EQ(take_leading_digits(c.text), c.expected) << c.text;
  }
}

TEST(PushUniqueTrimmed, KeepsDistinctTrimmedEntriesInFirstSeenOrder) {
  std::vector<std::string> list;
  // Comparison happens after trimming but respects case: "  main \t" becomes a second "main" and
  // is dropped, while "Main" stays. Blank entries are never added.
  for (const char* text : {"  ", "main", "  main \t", "Main", "", "dev"}) push_unique_trimmed(list, text);
  EXPECT_EQ(list, (std::vector<std::string>{"main", "Main", "dev"}));
}

TEST(GitInvokeErrors, NameTheCommand) {
  EXPECT_EQ(git_commit_invoke_error("No such file"), "Failed to invoke git commit: No such file");
  EXPECT_EQ(git_rev_parse_invoke_error("x"), "Failed to invoke git rev-parse: x");
}

TEST(AppendTaskEvent, AddsTypeAndTimestampUnlessGiven) {
  records::StateJson state;
  append_task_event(state, "stage_approved", {{"stage", "scope"}});
  // updated_at follows each event, so the first one's is checked before the second.
  EXPECT_EQ(state.events[0]["timestamp"], state.updated_at);
  // Twenty characters is the length of a UTC time to the second, such as 2020-01-01T00:00:00Z.
  EXPECT_EQ(state.updated_at.size(), 20u);
  // Fields given by the caller win over the generated ones, so the type becomes "kept" and not
  // "custom". updated_at copies the event's time even when that moves it backwards.
  append_task_event(state, "custom", {{"type", "kept"}, {"timestamp", "2020-01-01T00:00:00Z"}});
  ASSERT_EQ(state.events.size(), 2u);
  EXPECT_EQ(state.events[0]["type"], "stage_approved");
  EXPECT_EQ(state.events[0]["stage"], "scope");
  EXPECT_EQ(state.events[1]["type"], "kept");
  EXPECT_EQ(state.events[1]["timestamp"], "2020-01-01T00:00:00Z");
  EXPECT_EQ(state.updated_at, "2020-01-01T00:00:00Z");
}

TEST(AppendTaskEvent, AGivenTimestampThatIsNotTextLeavesUpdatedAtNow) {
  records::StateJson state;
  append_task_event(state, "custom", {{"timestamp", 7}});
  ASSERT_EQ(state.events.size(), 1u);
  EXPECT_EQ(state.events[0]["timestamp"], 7);
  // The number 7 stays in the event as given, but updated_at is text and cannot take it, so it
  // gets the current time.
  EXPECT_EQ(state.updated_at.size(), 20u);
}

}  // namespace
}  // namespace korvane::task_store
