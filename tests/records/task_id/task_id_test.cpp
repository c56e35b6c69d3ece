// The task id rule over accepted and refused ids.
#include "records/task_id/task_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

// Checks the task id alphabet and both error texts; a single character is enough, and a hyphen may
// stand alone or come first.
TEST(ValidateTaskId, AcceptsLowerCaseLettersDigitsAndHyphens) {
  for (const char* id : {"a", "7", "-", "task-fix-login-3f2a", "0-0"}) {
    EXPECT_TRUE(validate_task_id(id).has_value()) << id;
  }
}

TEST(ValidateTaskId, RefusesEverythingElseWithTheIdUnchanged) {
  EXPECT_EQ(validate_task_id("").error(), "Task ID must not be empty");
  // The explicit length 3 keeps the zero byte inside the id; built from the bare literal, the
  // string would end after "a" and be accepted.
  for (const std::string& id : std::vector<std::string>{"Task", "a_b", "a b", "a/b", "../x", "a.b", "caf\xc3\xa9",
                                                        "a\\b", std::string("a\0b", 3), "\xff"}) {
    auto result = validate_task_id(id);
    ASSERT_FALSE(result.has_value()) << id;
    EXPECT_EQ(result.error(), "Invalid task ID: " + id);
  }
}

}  // namespace
}  // namespace korvane
