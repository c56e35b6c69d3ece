// Stage states: statuses by exact name, optional keys, u32 revision bounds, array form.
#include "records/task_state/stage_state.h"

#include <gtest/gtest.h>

#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;

// Covers the stage state record from both JSON text and a value tree, then its written forms and
// the names of its two status sets. The table holds the accepted shapes together with the exact
// messages for bad names, numbers and lengths. The later tests build records in code and compare
// the compact, pretty and value-tree output.
TEST(StageStateRead, GoldenTable) {
  // The revision limit is 4294967295, or 2^32 - 1, and one more is refused. The number must also
  // be written as an integer: 1.0 and 1e0 both fail, and both are quoted as 1.0. An unknown member
  // such as completedAt is kept and written back, not dropped. In the array form all six positions
  // are needed, with null for unset ones; a seventh gives "trailing characters" from text but a
  // length error from a value tree.
  const Case cases[] = {
      {R"({"status":"approved"})", R"({"status":"approved"})"},
      {R"({"status":"in_progress","startedAt":null})", R"({"status":"in_progress"})"},
      // An unknown member: from text after the field it followed, from a value tree after the fields.
      {R"({"phaseStatus":"running","revision":2,"status":"in_progress","completedAt":"x"})",
       R"({"status":"in_progress","completedAt":"x","revision":2,"phaseStatus":"running"})",
       R"({"status":"in_progress","revision":2,"phaseStatus":"running","completedAt":"x"})"},
      {R"({"status":{"skipped":null},"phaseStatus":{"approved":null}})",
       R"({"status":"skipped","phaseStatus":"approved"})"},
      {R"({"status":"failed","approvedAt":"","startedAt":"2026-01-02T03:04:05Z","revision":0,"failedReason":"boom","phaseStatus":"changes_requested"})",
       R"({"status":"failed","approvedAt":"","startedAt":"2026-01-02T03:04:05Z","revision":0,"failedReason":"boom","phaseStatus":"changes_requested"})"},
      {R"({"approvedAt":"a","startedAt":"b","revision":1,"failedReason":"c","phaseStatus":"running"})",
       "missing field `status` at line 1 column 90"},
      {R"({"status":"Approved"})",
       "unknown variant `Approved`, expected one of `not_started`, `in_progress`, "
       "`awaiting_approval`, `approved`, `changes_requested`, `failed`, `skipped` at line 1 column 20"},
      {R"({"status":"awaiting-approval"})",
       "unknown variant `awaiting-approval`, expected one of `not_started`, `in_progress`, "
       "`awaiting_approval`, `approved`, `changes_requested`, `failed`, `skipped` at line 1 column 29"},
      {R"({"status":"approved","phaseStatus":"done"})",
       "unknown variant `done`, expected one of `running`, `awaiting_approval`, "
       "`changes_requested`, `approved` at line 1 column 41"},
      {R"({"status":"approved","status":"failed"})", "duplicate field `status` at line 1 column 29", golden::kSkip},
      {R"({"status":"approved","revision":4294967295})", R"({"status":"approved","revision":4294967295})"},
      {R"({"status":"approved","revision":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 42"},
      {R"({"status":"approved","revision":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 34"},
      {R"({"status":"approved","revision":1.0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 35"},
      {R"({"status":"approved","revision":1e0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 35"},
      {R"({"status":"approved","startedAt":5})", "invalid type: integer `5`, expected a string at line 1 column 34"},
      {R"(["approved",null,null,null,null,null])", R"({"status":"approved"})"},
      {R"(["approved",null,null,null,null])",
       "invalid length 5, expected struct StageState with 6 elements at line 1 column 32"},
      {R"(["approved",null,null,null,null,null,null])", "trailing characters at line 1 column 38",
       "invalid length 7, expected fewer elements in array"},
      {R"("approved")", "invalid type: string \"approved\", expected struct StageState at line 1 column 10"},
  };
  golden::run_cases<StageState>(cases);
}

TEST(StageStateWrite, KeysInDeclarationOrderInEveryForm) {
  StageState state;
  // The members are set in the reverse of their written order, so the expected text shows that
  // output order comes from the declaration. The status is left at its default, not_started, and
  // is still written.
  state.phase_status = PhaseStatus::running;
  state.revision = 2;
  EXPECT_EQ(codec::to_compact(state), R"({"status":"not_started","revision":2,"phaseStatus":"running"})");
  EXPECT_EQ(codec::to_pretty(state),
            "{\n  \"status\": \"not_started\",\n  \"revision\": 2,\n  \"phaseStatus\": \"running\"\n}");
  // Comparing value trees ignores the order in which keys are listed, so this checks the content
  // only; the two text forms above check the order.
  EXPECT_EQ(codec::to_value(state),
            nlohmann::json({{"status", "not_started"}, {"revision", 2}, {"phaseStatus", "running"}}));
  EXPECT_EQ(codec::to_compact(StageState{}), R"({"status":"not_started"})");
}

TEST(StageStatusNames, RoundTripAndLabels) {
  for (std::size_t i = 0; i < codec::EnumSpec<StageStatus>::names.size(); ++i) {
    // As the index is cast straight to the enum, the names table must list the statuses in
    // enumerator order, starting from 0.
    const auto status = static_cast<StageStatus>(i);
    EXPECT_EQ(codec::enum_from_name<StageStatus>(codec::enum_name(status)), status);
  }
  // Labels are a separate spelling from the codec names: awaiting_approval in JSON becomes
  // AwaitingApproval here.
  EXPECT_EQ(stage_status_label(StageStatus::awaiting_approval), "AwaitingApproval");
  EXPECT_EQ(stage_status_label(StageStatus::skipped), "Skipped");
  // The two status sets share names such as approved, but not_started belongs to stages alone, so
  // the phase lookup must come back empty.
  EXPECT_FALSE(codec::enum_from_name<PhaseStatus>("not_started").has_value());
}

}  // namespace
}  // namespace korvane::records
