// The JSON forms of chat, insight and build records: what a file or a command
// argument may hold, the defaults of missing keys, the exact text written
// back, and the messages of what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/chats/build_record.h"
#include "pipeline/chats/chat_record.h"

namespace korvane::chats {
namespace {

// Passes JSON through the codec without a project or command and compares the resulting structs
// and the exact text written back. Objects and positional arrays both have to lead to the same
// record, and full records have to survive a round trip. The last test runs a table of malformed
// texts for both record types; first_error serves it by dropping the value read and keeping only
// the error, or success when the text reads.
template <class Record>
codec::CodecResult<void> first_error(const std::string& text) {
  auto read = codec::from_text<Record>(text);
  if (!read) return codec::codec_fail(read.error());
  return {};
}

TEST(ChatRecordForm, FourKeysReadWithDefaultsAndWriteBackWithoutSessionKeys) {
  // A null lastSessionId reads like a missing one, and the unknown key "extra" is ignored.
  auto record = codec::from_text<ChatRecord>(
      R"({"chatId":"c1","tabId":"t1","title":"Chat","createdAt":"2025-01-31T09:05:00Z","lastSessionId":null,"extra":{"a":[1]}})");
  ASSERT_TRUE(record) << record.error().text();
  EXPECT_EQ(*record,
            (ChatRecord{.chat_id = "c1", .tab_id = "t1", .title = "Chat", .created_at = "2025-01-31T09:05:00Z"}));
  // Compared as text because the order of keys and the indentation matter. Empty lists are
  // written, unset session ids are not.
  EXPECT_EQ(codec::to_pretty(*record),
            "{\n"
            "  \"chatId\": \"c1\",\n"
            "  \"tabId\": \"t1\",\n"
            "  \"title\": \"Chat\",\n"
            "  \"createdAt\": \"2025-01-31T09:05:00Z\",\n"
            "  \"userRenamed\": false,\n"
            "  \"promotedTaskIds\": [],\n"
            "  \"promotedInsightIds\": [],\n"
            "  \"insights\": []\n"
            "}");
}

TEST(ChatRecordForm, AFullRecordSurvivesARoundTripAndTheArrayFormReadsAlike) {
  // The quote and the tab in the title test the escaping, and "odd kind" shows that a kind is free
  // text, not one of a fixed set.
  ChatRecord full{.chat_id = "c1",
                  .tab_id = "t1",
                  .title = "A \"quoted\"\ttitle",
                  .created_at = "2025-01-31T09:05:00Z",
                  .user_renamed = true,
                  .last_session_id = "s1",
                  .claude_session_id = "u1",
                  .promoted_task_ids = {"task-1"},
                  .promoted_insight_ids = {"i1"},
                  .insights = {{.id = "i1", .kind = "odd kind", .title = "T", .summary = "S", .recorded_at = "now"}}};
  auto back = codec::from_text<ChatRecord>(codec::to_pretty(full));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, full);
  // fileRefs is written even when empty and stands fifth, before recordedAt, which also sets its
  // place in the array form.
  EXPECT_EQ(codec::to_compact(full.insights[0]),
            R"({"id":"i1","kind":"odd kind","title":"T","summary":"S","fileRefs":[],"recordedAt":"now"})");

  // Four values fill the four required fields in order; the remaining six take their defaults, as
  // with missing keys.
  auto positional = codec::from_value<ChatRecord>(nlohmann::json::array({"c1", "t1", "Chat", "2025"}));
  ASSERT_TRUE(positional) << positional.error().text();
  EXPECT_EQ(*positional, (ChatRecord{.chat_id = "c1", .tab_id = "t1", .title = "Chat", .created_at = "2025"}));
}

TEST(BuildRecordForm, FourKeysReadAsAnIdleBuildAndWriteBackInDeclaredOrder) {
  const std::string minimal = R"({"buildId":"b1","tabId":"t1","title":"Build","createdAt":"2026-01-01T10:00:00Z"})";
  auto record = codec::from_text<BuildRecord>(minimal);
  ASSERT_TRUE(record) << record.error().text();
  // A missing status becomes "idle", not an empty string, and is written back as such.
  EXPECT_EQ(record->status, "idle");
  EXPECT_EQ(codec::to_pretty(*record),
            "{\n"
            "  \"buildId\": \"b1\",\n"
            "  \"tabId\": \"t1\",\n"
            "  \"title\": \"Build\",\n"
            "  \"createdAt\": \"2026-01-01T10:00:00Z\",\n"
            "  \"userRenamed\": false,\n"
            "  \"status\": \"idle\",\n"
            "  \"filesModified\": []\n"
            "}");
  auto positional =
      codec::from_value<BuildRecord>(nlohmann::json::array({"b1", "t1", "Build", "2026-01-01T10:00:00Z"}));
  ASSERT_TRUE(positional) << positional.error().text();
  // Both forms of the same four values must give equal records, defaults included.
  EXPECT_EQ(*positional, *record);

  // Starting from the minimal record, only the optional fields are set, so the text below shows
  // where each one goes: lastSessionId after userRenamed, worktreeId after status.
  BuildRecord full = *record;
  full.last_session_id = "s1";
  full.worktree_id = "w1";
  full.status = "paused";
  full.files_modified = {"src/a.ts", "src/b.ts"};
  EXPECT_EQ(codec::to_pretty(full),
            "{\n"
            "  \"buildId\": \"b1\",\n"
            "  \"tabId\": \"t1\",\n"
            "  \"title\": \"Build\",\n"
            "  \"createdAt\": \"2026-01-01T10:00:00Z\",\n"
            "  \"userRenamed\": false,\n"
            "  \"lastSessionId\": \"s1\",\n"
            "  \"status\": \"paused\",\n"
            "  \"worktreeId\": \"w1\",\n"
            "  \"filesModified\": [\n"
            "    \"src/a.ts\",\n"
            "    \"src/b.ts\"\n"
            "  ]\n"
            "}");
  // Guards against a field that is written but not read back, which the text comparison alone
  // would miss.
  auto back = codec::from_text<BuildRecord>(codec::to_pretty(full));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, full);
}

// What each record refuses, with the reader's own message (positions aside).
TEST(RecordForms, MalformedRecordsAreRefusedWithTheReadersMessage) {
  // kind selects the record type to read, "chat" or "build", and message is the expected error
  // without its position.
  struct Case {
    std::string kind;
    std::string text;
    std::string message;
  };
  // These fragments hold the four required keys without braces, so a case can add one bad key and
  // fail for that reason alone.
  const std::string chat = R"("chatId":"c","tabId":"t","title":"x","createdAt":"now")";
  const std::string build = R"("buildId":"b","tabId":"t","title":"x","createdAt":"now")";
  // Null is refused where a default exists, unlike for the session ids. The two short insight
  // arrays differ: with four values the missing fileRefs takes its default and the sixth field
  // fails, hence length 5; with three the required summary fails at once, hence length 3. A
  // repeated key is reported before any missing one.
  const std::vector<Case> cases = {
      {"chat", "{" + chat + R"(,"userRenamed":null})", "invalid type: null, expected a boolean"},
      {"chat", "{" + chat + R"(,"insights":null})", "invalid type: null, expected a sequence"},
      {"chat", "{" + chat + R"(,"insights":[5]})", "invalid type: integer `5`, expected struct ChatInsight"},
      {"chat", "{" + chat + R"(,"insights":[{"id":"i","kind":"k","summary":"s","recordedAt":"r"}]})",
       "missing field `title`"},
      {"chat", "{" + chat + R"(,"insights":[["i","k","t","s"]]})",
       "invalid length 5, expected struct ChatInsight with 6 elements"},
      {"chat", "{" + chat + R"(,"insights":[["i","k","t"]]})",
       "invalid length 3, expected struct ChatInsight with 6 elements"},
      {"chat", R"(["c","t","x"])", "invalid length 3, expected struct ChatRecord with 10 elements"},
      {"chat", R"({"chatId":"c","chatId":"d"})", "duplicate field `chatId`"},
      {"build", R"({"buildId":"b","tabId":"t","title":"x"})", "missing field `createdAt`"},
      {"build", R"({"buildId":"b","createdAt":"now"})", "missing field `tabId`"},
      {"build", "{" + build + R"(,"status":null})", "invalid type: null, expected a string"},
      {"build", "{" + build + R"(,"filesModified":["src/a.ts",7]})", "invalid type: integer `7`, expected a string"},
      {"build", R"(["b","t","x","now",null])", "invalid type: null, expected a boolean"},
      {"build", R"(["b","t","x"])", "invalid length 3, expected struct BuildRecord with 10 elements"},
      {"build", "true", "invalid type: boolean `true`, expected struct BuildRecord"},
  };
  for (const auto& c : cases) {
    // Adds the JSON text to a failure message, since all cases share the same checks.
    SCOPED_TRACE(c.text);
    const codec::CodecResult<void> read =
        c.kind == "chat" ? first_error<ChatRecord>(c.text) : first_error<BuildRecord>(c.text);
    // Must be an ASSERT: the lines below use error(), which exists only when the read failed.
    ASSERT_FALSE(read) << "read without an error";
    EXPECT_EQ(read.error().message, c.message);
    // The position is not compared, but each error must have one, even for a missing key.
    EXPECT_TRUE(read.error().pos.has_value());
  }
}

}  // namespace
}  // namespace korvane::chats
