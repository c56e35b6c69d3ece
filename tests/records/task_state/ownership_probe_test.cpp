// The ownership probe reads only two keys of any state file, and the device check refuses
// a write only for a live task of another desktop.
#include "records/task_state/ownership_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;

// Covers a probe that picks the owner device and the status out of a task state file, and a check
// that decides from the file's text and the local device id whether a write may go ahead. The
// table fixes how the probe treats missing, null and wrongly typed values. The rows of the second
// test then fix the decision for each kind of file and device.
TEST(OwnershipProbeRead, GoldenTable) {
  // A missing status becomes an empty string, while a null one is an error. Short arrays are
  // filled up the same way, so even [] is accepted. A third element is refused with different
  // messages: text stops at column 16, where the extra element begins, and a value tree reports
  // its length of 3.
  const Case cases[] = {
      {"{}", "{\"status\":\"\"}"},
      {R"({"id":"t","ownerDeviceId":"d1","phase":-1.5,"status":"active","events":[{"x":1}]})",
       R"({"ownerDeviceId":"d1","status":"active"})"},
      {R"({"ownerDeviceId":null,"status":"completed"})", R"({"status":"completed"})"},
      {R"({"status":null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"({"status":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"({"status":"a","status":"b"})", "duplicate field `status` at line 1 column 22", golden::kSkip},
      {R"(["d1"])", R"({"ownerDeviceId":"d1","status":""})"},
      {"[]", "{\"status\":\"\"}"},
      {R"(["d1","active"])", R"({"ownerDeviceId":"d1","status":"active"})"},
      {R"(["d1","active",3])", "trailing characters at line 1 column 16",
       "invalid length 3, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct OwnershipProbe at line 1 column 3"},
      {R"({"status":"a"} {})", "trailing characters at line 1 column 16", golden::kSkip},
  };
  golden::run_cases<OwnershipProbe>(cases);
}

TEST(OwnershipCheck, RefusesOnlyALiveTaskOfAnotherDesktop) {
  struct Row {
    std::optional<std::string> existing;
    std::optional<std::string> local;
    bool allowed;
  };
  // The owner key stands last, behind keys the probe has no use for, so they must be passed over
  // to reach it.
  const std::string full_active =
      R"({"id":"t","status":"active","stage":"review","phase":0,"totalPhases":1,"createdAt":"c",)"
      R"("updatedAt":"u","events":[],"ownerDeviceId":"other"})";
  // A refusal needs a readable file, a foreign owner, a known local id and a status other than
  // completed, cancelled or archived. The match is exact, so "Completed" still counts as live, and
  // so does a missing status. Text that cannot be read, such as a status of 1, allows the write.
  const Row rows[] = {
      {full_active, "mine", false},
      {R"({"ownerDeviceId":"other","status":"paused"})", "mine", false},
      {R"({"ownerDeviceId":"other","status":"awaiting_merge"})", "mine", false},
      {R"({"ownerDeviceId":"other"})", "mine", false},
      {R"({"ownerDeviceId":"other","status":"completed"})", "mine", true},
      {R"({"ownerDeviceId":"other","status":"cancelled"})", "mine", true},
      {R"({"ownerDeviceId":"other","status":"archived"})", "mine", true},
      {R"({"ownerDeviceId":"other","status":"Completed"})", "mine", false},
      {full_active, "other", true},
      {full_active, std::nullopt, true},
      {R"({"ownerDeviceId":null,"status":"active"})", "mine", true},
      {R"({"status":"active"})", "mine", true},
      {R"({"ownerDeviceId":"other","status":1})", "mine", true},
      {"not json", "mine", true},
      {std::nullopt, "mine", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.existing.value_or("<no file>"));
    // These views borrow from the row, which outlives the call. An empty optional stays empty,
    // which keeps "no file" apart from a file with empty text.
    std::optional<std::string_view> existing;
    if (row.existing) existing = *row.existing;
    std::optional<std::string_view> local;
    if (row.local) local = *row.local;
    const auto result = check_task_device_ownership(existing, local);
    EXPECT_EQ(result.has_value(), row.allowed);
    // The message exists only on a refusal, so it is read only when there is no value.
    if (!result) {
      EXPECT_EQ(result.error(), "This task is currently active in another desktop");
    }
  }
}

}  // namespace
}  // namespace korvane::records
