// actions.json and its discussion and scope-question records: the written form with every
// key, the reader's messages, and the keys a rewrite keeps or drops.
#include "records/actions/actions_json.h"

#include <gtest/gtest.h>

namespace korvane::records {
namespace {

constexpr std::string_view kNote =
    R"({"id":"01j","taskId":"t","artifactPath":"task.md","sectionId":"scope-summary","authorId":"local_builder",)"
    R"("authorName":"Builder","body":"b","status":"open","createdAt":"2026-03-04T09:15:02Z","updatedAt":"2026-03-04T09:15:02Z"})";

TEST(DiscussionRecord, AbsentParentIsWrittenAsNullAndUnknownKeysAreKept) {
  std::string text(kNote);
  text.insert(1, R"("extra":{"deep":[1,2]},)");
  auto note = codec::from_text<Discussion>(text);
  ASSERT_TRUE(note) << note.error().text();
  EXPECT_FALSE(note->parent_id);
  EXPECT_EQ(codec::to_compact(*note),
            R"({"extra":{"deep":[1,2]},"id":"01j","taskId":"t","artifactPath":"task.md","sectionId":"scope-summary",)"
            R"("parentId":null,"authorId":"local_builder","authorName":"Builder","body":"b","status":"open",)"
            R"("createdAt":"2026-03-04T09:15:02Z","updatedAt":"2026-03-04T09:15:02Z"})")
      << "a member no field names is kept where it stood";
}

TEST(DiscussionRecord, ReaderMessages) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {R"({"taskId":"t","artifactPath":"","sectionId":"s","authorId":"a","authorName":"n","status":"open",)"
       R"("createdAt":"c","updatedAt":"u"})",
       "missing field `id`"},
      {R"({"id":"1","body":"x","body":"y"})", "duplicate field `body`"},
      {R"(["1","t","a","s",null,"ai","an","b","open","c"])",
       "invalid length 10, expected struct Discussion with 11 elements"},
      {R"({"id":"1","taskId":"t","artifactPath":"","sectionId":"s","parentId":7,"authorId":"a","authorName":"n",)"
       R"("body":"b","status":"open","createdAt":"c","updatedAt":"u"})",
       "invalid type: integer `7`, expected a string"},
      {"42", "invalid type: integer `42`, expected struct Discussion"},
  };
  for (const auto& c : cases) {
    auto read = codec::from_text<Discussion>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
  auto positional = codec::from_text<Discussion>(R"(["1","t","a","s","p","ai","an","b","closed","c","u"])");
  ASSERT_TRUE(positional) << positional.error().text();
  EXPECT_EQ(positional->parent_id, "p");
  EXPECT_EQ(positional->status, "closed");
}

TEST(ScopeQuestionRecord, AbsentAnswersAreWrittenAsNull) {
  ScopeQuestion question{"01k", "t", "Which?", std::nullopt, std::nullopt, "open", "c", "c"};
  EXPECT_EQ(codec::to_compact(question),
            R"({"id":"01k","taskId":"t","question":"Which?","suggestedAnswer":null,"answer":null,)"
            R"("status":"open","createdAt":"c","updatedAt":"c"})");
  auto back = codec::from_text<ScopeQuestion>(codec::to_compact(question));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, question);
}

TEST(ActionsFile, VersionIsRequiredScopeQuestionsAreNotAndImprovementsSurvive) {
  auto missing_version = deserialize_actions_json(R"({"improvements":[],"discussions":[]})");
  ASSERT_FALSE(missing_version);
  EXPECT_EQ(missing_version.error().message, "missing field `version`");

  auto read = deserialize_actions_json(
      R"({"version":7,"improvements":[{"z":1,"a":[true,null]},"text"],"discussions":[],"other":1})");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_TRUE(read->scope_questions.empty());
  EXPECT_EQ(
      serialize_actions_json(*read),
      "{\n  \"version\": 7,\n  \"improvements\": [\n    {\n      \"a\": [\n        true,\n        null\n      ],\n"
      "      \"z\": 1\n    },\n    \"text\"\n  ],\n  \"discussions\": [],\n  \"other\": 1,\n  \"scopeQuestions\": "
      "[]\n}");
}

}  // namespace
}  // namespace korvane::records
