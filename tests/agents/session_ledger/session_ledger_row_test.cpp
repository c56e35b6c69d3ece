// The ledger row's line form and the reading rules for one line.
#include "records/session_ledger/session_ledger_row.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvane::records {
namespace {

SessionLedgerRow sample() { return {"uuid-1", "stage", "task-a", "review", "2024-05-01T10:00:00Z", "01hx"}; }

TEST(SessionLedgerRowLine, IsCompactWithKeysInDeclaredOrder) {
  EXPECT_EQ(serialize_session_ledger_row(sample()),
            R"({"claudeSessionUuid":"uuid-1","ownerKind":"stage","ownerId":"task-a",)"
            R"("stage":"review","spawnedAt":"2024-05-01T10:00:00Z","ptySessionId":"01hx"})");
}

TEST(SessionLedgerRowLine, QuotesLineBreaksAndControlsStayOnOneLineAndReadBack) {
  auto row = sample();
  row.owner_id = "a\"b\nc\x01/é";
  const std::string line = serialize_session_ledger_row(row);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find(R"("ownerId":"a\"b\nc\u0001/é")"), std::string::npos) << line;
  EXPECT_EQ(parse_ledger_line(line), row);
}

TEST(SessionLedgerRowLine, ReadingRules) {
  struct Case {
    const char* line;
    bool reads;
  };
  const Case cases[] = {
      // an unknown key is dropped, whatever it holds
      {R"({"claudeSessionUuid":"uuid-1","ownerKind":"stage","ownerId":"task-a","stage":"review",)"
       R"("spawnedAt":"2024-05-01T10:00:00Z","note":{"x":[1]},"ptySessionId":"01hx"})",
       true},
      // the six-element array form, with white space and a carriage return around it
      {" [\"uuid-1\",\"stage\",\"task-a\",\"review\",\"2024-05-01T10:00:00Z\",\"01hx\"]\r", true},
      // a missing key, a null value, a duplicate key
      {R"({"claudeSessionUuid":"uuid-1","ownerKind":"stage","ownerId":"task-a","stage":"review",)"
       R"("spawnedAt":"2024-05-01T10:00:00Z"})",
       false},
      {R"({"claudeSessionUuid":"uuid-1","ownerKind":"stage","ownerId":"task-a","stage":"review",)"
       R"("spawnedAt":"2024-05-01T10:00:00Z","ptySessionId":null})",
       false},
      {R"({"claudeSessionUuid":"uuid-1","ownerKind":"stage","ownerId":"task-a","stage":"review",)"
       R"("stage":"review","spawnedAt":"2024-05-01T10:00:00Z","ptySessionId":"01hx"})",
       false},
      // a number where a text belongs, too short or too long an array, other values, trailing text
      {R"({"claudeSessionUuid":1,"ownerKind":"stage","ownerId":"task-a","stage":"review",)"
       R"("spawnedAt":"2024-05-01T10:00:00Z","ptySessionId":"01hx"})",
       false},
      {R"(["uuid-1","stage","task-a","review","2024-05-01T10:00:00Z"])", false},
      {R"(["uuid-1","stage","task-a","review","2024-05-01T10:00:00Z","01hx","x"])", false},
      {R"("text")", false},
      {"null", false},
      {R"(["uuid-1","stage","task-a","review","2024-05-01T10:00:00Z","01hx"] x)", false},
  };
  for (const auto& c : cases) {
    auto row = parse_ledger_line(c.line);
    EXPECT_EQ(row.has_value(), c.reads) << c.line;
    if (row) {
      EXPECT_EQ(*row, sample()) << c.line;
    }
  }
}

}  // namespace
}  // namespace korvane::records
