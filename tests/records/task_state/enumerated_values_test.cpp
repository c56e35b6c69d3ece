// The closed value sets: exact names only, the one-key object form, the same rules from a
// value tree, and a name shared by two sets read in each set's own table.
#include "records/task_state/enumerated_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/golden.h"

namespace korvane::records {
namespace {

// Puts four of the closed value sets into one small record so that the golden table can read and
// write them through the codec. The specialisation that follows ties JSON keys to the members,
// with severity required and the rest optional. The table then checks accepted spellings and error
// texts, and a second test walks the name tables of ten sets directly.
struct Holder {
  Severity severity = Severity::low;
  std::optional<Confidence> confidence;
  std::optional<ActivityStatus> activity;
  std::optional<IdentitySource> source;
};

}  // namespace
}  // namespace korvane::records

// The records namespace is closed first because a specialisation of a codec template cannot be
// declared from inside it. It also has to come before the table test, whose use of the codec needs
// it.
template <>
struct korvane::codec::Spec<korvane::records::Holder> {
  using H = korvane::records::Holder;
  static constexpr std::string_view name = "Holder";
  static inline const auto fields = std::tuple{
      req("severity", &H::severity),
      opt("confidence", &H::confidence),
      opt("activity", &H::activity),
      opt("source", &H::source),
  };
};

namespace korvane::records {
namespace {

using golden::Case;

TEST(EnumeratedValues, ExactNamesAndObjectForm) {
  // The second string of a row is either the JSON written back or the expected message. An object
  // such as {"critical":null} reads as the name and is written as a plain string, but two keys are
  // refused at column 40, the inner closing brace. "critical" is valid for severity yet refused
  // for confidence, which has its own table.
  const Case cases[] = {
      {R"({"severity":"critical","confidence":"high"})", R"({"severity":"critical","confidence":"high"})"},
      {R"({"severity":{"critical":null}})", R"({"severity":"critical"})"},
      {R"({"severity":"Critical"})",
       "unknown variant `Critical`, expected one of `critical`, `high`, `medium`, `low` at line 1 column 22"},
      {R"({"severity":"high","confidence":"critical"})",
       "unknown variant `critical`, expected one of `high`, `medium`, `low` at line 1 column 42"},
      {R"({"severity":1})", "invalid type: integer `1`, expected string or map at line 1 column 13"},
      {R"({"severity":null})", "invalid type: null, expected string or map at line 1 column 16"},
      {R"({"severity":{"critical":null,"low":null}})", "invalid type: map, expected string or map at line 1 column 40"},
      {R"({"severity":"low","activity":"awaiting-review","source":"git_config"})",
       R"({"severity":"low","activity":"awaiting-review","source":"git_config"})"},
      {R"({"severity":"low","activity":"awaiting_review"})",
       "unknown variant `awaiting_review`, expected one of `running`, `awaiting-review`, `idle` at line 1 "
       "column 46"},
      {R"({"severity":"low","source":"git-config"})",
       "unknown variant `git-config`, expected one of `github`, `git_config`, `device_id` at line 1 column 39"},
  };
  golden::run_cases<Holder>(cases);
}

TEST(EnumeratedValues, EverySetRoundTripsItsNames) {
  // The argument serves only to select the enum type; its value is not used.
  auto round_trips = []<class E>(E) {
    for (std::size_t i = 0; i < codec::EnumSpec<E>::names.size(); ++i) {
      // Casting the index works only while the enumerators count up from 0 in the order of the
      // names table. A gap, a reordering or a repeated name makes the lookup below return
      // something else.
      const auto value = static_cast<E>(i);
      EXPECT_EQ(codec::enum_from_name<E>(codec::enum_name(value)), value);
    }
  };
  round_trips(IdentitySource{});
  round_trips(ActivityStatus{});
  round_trips(Confidence{});
  round_trips(Severity{});
  round_trips(FindingStatus{});
  round_trips(ReviewRunStatus{});
  round_trips(ReviewTrigger{});
  round_trips(ReviewReportSource{});
  round_trips(ValidationOutcome{});
  round_trips(AreaStatus{});
  // A misspelt table entry would still round-trip, so two underscore spellings are pinned as text.
  EXPECT_EQ(codec::enum_name(FindingStatus::wont_fix), "wont_fix");
  EXPECT_EQ(codec::enum_name(ValidationOutcome::not_reproduced), "not_reproduced");
}

}  // namespace
}  // namespace korvane::records
