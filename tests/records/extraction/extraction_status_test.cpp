// The extraction status records' JSON forms: what each reader accepts or
// refuses with which message, and the exact compact and pretty texts written.
#include "records/extraction/extraction_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;
using golden::kSkip;

// The rules the three records share: one table, run over each of them.
const std::vector<Case>& shared_cases() {
  static const std::vector<Case> cases{
      {R"({"status":"running"})", R"({"status":"running"})"},
      {R"({"status":"running","sessionId":"s1"})", R"({"status":"running","sessionId":"s1"})"},
      {R"( {"startedAt":null,"status":"running","completedAt":null,"error":null,"sessionId":null} )",
       R"({"status":"running"})"},
      // Any status word and any time text pass unchanged.
      {R"({"status":"idle","startedAt":"2026-03-04","completedAt":"later"})",
       R"({"status":"idle","startedAt":"2026-03-04","completedAt":"later"})"},
      // Unknown keys, other spellings included, are skipped whatever they hold.
      {R"({"status":"failed","agent":42,"Error":"x","started_at":"y","deep":{"a":[1,{"b":null}]},"error":"e"})",
       R"({"status":"failed","error":"e"})"},
      {"{}", "missing field `status` at line 1 column 2"},
      {R"({"Status":"running"})", "missing field `status` at line 1 column 20"},
      {R"({"status":null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"({"status":1})", "invalid type: integer `1`, expected a string at line 1 column 11"},
      {R"({"status":"x","startedAt":true})", "invalid type: boolean `true`, expected a string at line 1 column 30"},
      {R"({"status":"x","error":[]})", "invalid type: sequence, expected a string at line 1 column 22"},
      {R"({"status":"x","sessionId":{}})", "invalid type: map, expected a string at line 1 column 26"},
      {R"({"status":"failed","error":"a","error":"b"})", "duplicate field `error` at line 1 column 38", kSkip},
      {R"({"status":"a","status":"a"})", "duplicate field `status` at line 1 column 22", kSkip},
      {R"({"status":"x"} {})", "trailing characters at line 1 column 16", kSkip},
      {R"({"status":"x")", "EOF while parsing an object at line 1 column 13", kSkip},
  };
  return cases;
}

TEST(ExtractionStatusRecord, SharedReadingRules) {
  {
    SCOPED_TRACE("ExtractionStatus");
    golden::run_cases<ExtractionStatus>(shared_cases());
  }
  {
    SCOPED_TRACE("ProfileExtractionStatus");
    golden::run_cases<ProfileExtractionStatus>(shared_cases());
  }
  {
    SCOPED_TRACE("OpsRulesStatus");
    golden::run_cases<OpsRulesStatus>(shared_cases());
  }
}

TEST(ExtractionStatusRecord, OtherTopLevelValuesNameTheRecord) {
  const Case design[] = {
      {R"("running")", "invalid type: string \"running\", expected struct ExtractionStatus at line 1 column 9"},
      {"42", "invalid type: integer `42`, expected struct ExtractionStatus at line 1 column 2"},
      {"true", "invalid type: boolean `true`, expected struct ExtractionStatus at line 1 column 4"},
      {"null", "invalid type: null, expected struct ExtractionStatus at line 1 column 4"},
  };
  golden::run_cases<ExtractionStatus>(design);
  const Case profile[] = {
      {"null", "invalid type: null, expected struct ProfileExtractionStatus at line 1 column 4"},
  };
  golden::run_cases<ProfileExtractionStatus>(profile);
  const Case ops_rules[] = {
      {"1.5", "invalid type: floating point `1.5`, expected struct OpsRulesStatus at line 1 column 3"},
      {"[]", "invalid length 0, expected struct OpsRulesStatus with 6 elements at line 1 column 2"},
      {R"(["running"])", "invalid length 1, expected struct OpsRulesStatus with 6 elements at line 1 column 11"},
      {R"(["running",null,null,null,"s1",null])", R"({"status":"running","sessionId":"s1"})"},
      {R"(["done",null,null,null,null,"h",null])", "trailing characters at line 1 column 33", kSkip},
  };
  golden::run_cases<OpsRulesStatus>(ops_rules);
}

TEST(ExtractionStatusRecord, CompactTextRoundTripsByteForByte) {
  const std::string texts[] = {
      R"({"status":"running","sessionId":"s1"})",
      R"({"status":"completed","startedAt":"2026-03-04T09:15:02Z","completedAt":"2026-03-04T09:20:00Z",)"
      R"("sessionId":"s1","sourceHash":"ab\"c\\d\u0001"})",
  };
  for (const auto& text : texts) {
    auto read = codec::from_text<OpsRulesStatus>(text);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(codec::to_compact(*read), text);
  }
}

TEST(ExtractionStatusRecord, PrettyLayoutOfFullRecordsInFieldOrder) {
  const ProfileExtractionStatus profile{"completed", "2026-03-04T09:15:02Z", "2026-03-04T09:20:00Z", "none", "s1",
                                        "f00d"};
  EXPECT_EQ(codec::to_pretty(profile),
            "{\n"
            "  \"status\": \"completed\",\n"
            "  \"startedAt\": \"2026-03-04T09:15:02Z\",\n"
            "  \"completedAt\": \"2026-03-04T09:20:00Z\",\n"
            "  \"error\": \"none\",\n"
            "  \"sessionId\": \"s1\",\n"
            "  \"sourceFingerprint\": \"f00d\"\n"
            "}");
  const OpsRulesStatus ops_rules{"failed",     std::nullopt, "b", "Operational-rules extraction timed out",
                                 std::nullopt, "h"};
  EXPECT_EQ(codec::to_pretty(ops_rules),
            "{\n"
            "  \"status\": \"failed\",\n"
            "  \"completedAt\": \"b\",\n"
            "  \"error\": \"Operational-rules extraction timed out\",\n"
            "  \"sourceHash\": \"h\"\n"
            "}");
  EXPECT_EQ(codec::to_pretty(ExtractionStatus{}), "{\n  \"status\": \"not_started\"\n}");
  for (const auto& text : {codec::to_pretty(profile), codec::to_compact(profile)}) {
    EXPECT_EQ(codec::from_text<ProfileExtractionStatus>(text).value(), profile);
  }
}

TEST(ExtractionStatusRecord, TheStartAnswerCarriesTheSession) {
  EXPECT_EQ(codec::to_compact(ExtractionStartResult{"s1"}), R"({"sessionId":"s1"})");
}

}  // namespace
}  // namespace korvane::records
