// The chat and build commands through the command entry point on a real
// project folder: what each leaves in the record file, the refusals with their
// exact texts, and that a refused call leaves the stored record as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agents/pty/run_history_file.h"
#include "agents/session_ledger/session_ledger.h"
#include "chat_fixture.h"

namespace korvane::chats::testing {
namespace {

// Sends commands by name through the fixture and then reads the record file, so the answer and the
// state on disk are checked together. Each record is one file named after its id, under
// .korvane/chats or .korvane/builds of a temporary project that is new for each test. The first
// tests follow a record from creation to removal, and the later ones cover kept agent output, bad
// ids, a closed project, damaged files and malformed arguments. Chats and builds differ in places,
// above all when an id is created twice, so neither can stand in for the other.
TEST_F(ChatRecordsTest, AChatIsCreatedOnceAndChangedFieldByField) {
  EXPECT_EQ(answer("create_chat", {{"record", chat_value("c1", "First")}}), nullptr);
  // Creating a known chat id succeeds with the same null answer but writes nothing over the stored
  // chat, so the title stays "First".
  EXPECT_EQ(answer("create_chat", {{"record", chat_value("c1", "Second")}}), nullptr);
  EXPECT_EQ(stored(chats() / "c1.json")["title"], "First");

  answer("set_chat_session", {{"chatId", "c1"}, {"sessionId", "s1"}});
  EXPECT_EQ(stored(chats() / "c1.json")["lastSessionId"], "s1");
  // A null session id removes the key from the file instead of storing a null.
  answer("set_chat_session", {{"chatId", "c1"}, {"sessionId", nullptr}});
  EXPECT_FALSE(stored(chats() / "c1.json").contains("lastSessionId"));

  answer("update_chat_title", {{"chatId", "c1"}, {"title", "Mine"}, {"userRenamed", true}});
  // The new title is stored with its blanks, while userRenamed stays true: a later false does not
  // take back an earlier true.
  answer("update_chat_title", {{"chatId", "c1"}, {"title", " Later "}, {"userRenamed", false}});
  EXPECT_EQ(stored(chats() / "c1.json")["title"], " Later ");
  EXPECT_EQ(stored(chats() / "c1.json")["userRenamed"], true);

  answer("append_chat_insight", {{"chatId", "c1"}, {"insight", insight_value("i1")}});
  json again = insight_value("i1");
  again["title"] = "a second insight under a known id";
  // An insight under a known id is dropped without a refusal, so three appends leave two insights
  // and i1 keeps its first title.
  answer("append_chat_insight", {{"chatId", "c1"}, {"insight", again}});
  answer("append_chat_insight", {{"chatId", "c1"}, {"insight", insight_value("i2")}});
  const json insights = stored(chats() / "c1.json")["insights"];
  ASSERT_EQ(insights.size(), 2u);
  EXPECT_EQ(insights[0]["title"], "T i1");
  // The insight was sent without fileRefs; the default is written out as an empty list.
  EXPECT_EQ(insights[0]["fileRefs"], json::array());

  answer("annotate_chat_promoted", {{"chatId", "c1"}, {"taskId", "task-1"}, {"insightIds", {"B"}}});
  // Ids are merged in order of first arrival. ["B"] followed by A, B, A gives ["B", "A"], and
  // task-1, sent twice, is kept once.
  answer("annotate_chat_promoted", {{"chatId", "c1"}, {"taskId", "task-1"}, {"insightIds", {"A", "B", "A"}}});
  EXPECT_EQ(stored(chats() / "c1.json")["promotedTaskIds"], json({"task-1"}));
  EXPECT_EQ(stored(chats() / "c1.json")["promotedInsightIds"], json({"B", "A"}));

  const json listed = answer("list_chats");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], stored(chats() / "c1.json"));

  answer("remove_chat", {{"chatId", "c1"}});
  // Removing a chat that is already gone succeeds, so the command can be repeated.
  answer("remove_chat", {{"chatId", "c1"}});
  EXPECT_EQ(entries(chats()), std::vector<std::string>{});
  // A change to a missing chat is refused, and the next check shows that it does not create the
  // file either.
  EXPECT_EQ(refusal("set_chat_session", {{"chatId", "c1"}, {"sessionId", "s"}}), "chat_id not found: c1");
  EXPECT_FALSE(fs::exists(chats() / "c1.json"));
}

TEST_F(ChatRecordsTest, ABuildIsReplacedByItsCreationAndChangedFieldByField) {
  answer("create_build", {{"record", build_value("b1", "First")}});
  json second = build_value("b1", "Second");
  second["filesModified"] = {"B"};
  // Unlike a chat, a build with a known id is replaced as a whole, including its file list, which
  // now starts as ["B"].
  answer("create_build", {{"record", second}});
  EXPECT_EQ(stored(builds() / "b1.json")["title"], "Second");

  answer("set_build_status", {{"buildId", "b1"}, {"status", "paused"}});
  answer("set_build_worktree", {{"buildId", "b1"}, {"worktreeId", "w1"}});
  answer("set_build_session", {{"buildId", "b1"}, {"sessionId", "s1"}});
  // The stored ["B"] plus A, B, A, a becomes ["B", "A", "a"]: repeats are skipped, the order of
  // arrival is kept and case matters.
  answer("add_build_files_modified", {{"buildId", "b1"}, {"files", {"A", "B", "A", "a"}}});
  // An empty list is accepted and leaves the stored files as they are.
  answer("add_build_files_modified", {{"buildId", "b1"}, {"files", json::array()}});
  answer("update_build_title", {{"buildId", "b1"}, {"title", "Renamed"}, {"userRenamed", true}});
  answer("update_build_title", {{"buildId", "b1"}, {"title", "Again"}, {"userRenamed", false}});
  json file = stored(builds() / "b1.json");
  EXPECT_EQ(file["status"], "paused");
  EXPECT_EQ(file["worktreeId"], "w1");
  EXPECT_EQ(file["lastSessionId"], "s1");
  EXPECT_EQ(file["filesModified"], json({"B", "A", "a"}));
  EXPECT_EQ(file["title"], "Again");
  EXPECT_EQ(file["userRenamed"], true);

  answer("set_build_worktree", {{"buildId", "b1"}, {"worktreeId", nullptr}});
  EXPECT_FALSE(stored(builds() / "b1.json").contains("worktreeId"));

  // A record without a status lists as idle; the answer is compact and ordered.
  support::write_text(builds() / "b2.json", R"({"buildId":"b2","tabId":"t","title":"x","createdAt":"c"})");
  auto listed = call("list_builds");
  ASSERT_TRUE(listed.ok) << listed.json;
  // The raw answer is searched because a parsed json value sorts its keys and would hide their
  // order. Defaults are filled in, while the unset session and worktree keys stay out.
  EXPECT_NE(listed.json.find(R"({"buildId":"b2","tabId":"t","title":"x","createdAt":"c","userRenamed":false,)"
                             R"("status":"idle","filesModified":[]})"),
            std::string::npos)
      << listed.json;
  EXPECT_EQ(listed.value().size(), 2u);

  EXPECT_EQ(refusal("set_build_session", {{"buildId", "gone"}, {"sessionId", "s"}}), "build_id not found: gone");
  // Removing an unknown build succeeds, although changing one is refused just above.
  answer("remove_build", {{"buildId", "gone"}});
  answer("remove_build", {{"buildId", "b1"}});
  EXPECT_EQ(entries(builds()), std::vector<std::string>{"b2.json"});
}

// What a chat's or a build's agents printed is kept past their end for the pane; it goes
// with the record, found by the ledger's rows of its owner, and another owner's stays.
TEST_F(ChatRecordsTest, ARemovedChatOrBuildTakesWhatItsAgentsPrintedWithIt) {
  answer("create_chat", {{"record", chat_value("c1", "First")}});
  answer("create_build", {{"record", build_value("b1", "First")}});
  // Two sessions for c1 show that all of an owner's output goes, not just one file. The owner c2
  // has no chat record here; its output only has to survive.
  const std::vector<std::pair<std::string, std::string>> sessions = {
      {"chat", "c1"}, {"chat", "c1"}, {"build", "b1"}, {"chat", "c2"}};
  std::vector<std::string> ids;
  for (const auto& [kind, owner] : sessions) {
    ids.push_back("s" + std::to_string(ids.size()) + "-" + owner);
    // The ledger row ties the session id to its owner; the history file is found by session id
    // alone.
    ASSERT_TRUE(session_ledger::append_ledger_row(
        root(), {.owner_kind = kind, .owner_id = owner, .stage = kind, .pty_session_id = ids.back()}));
    ASSERT_TRUE(pty::write_kept_history(root(), ids.back(), "printed", DiskFlush::skip));
  }
  answer("remove_chat", {{"chatId", "c1"}});
  answer("remove_build", {{"buildId", "b1"}});
  // Of s0-c1, s1-c1, s2-b1 and s3-c2, only the file of s3-c2 may still exist.
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(fs::exists(*pty::kept_history_path(root(), ids[i])), sessions[i].second == "c2") << ids[i];
}

// Every command that names a record refuses an id that could leave its folder.
TEST_F(ChatRecordsTest, BadIdsAreRefusedByEveryCommandAndTouchNothing) {
  struct Id {
    std::string id;
    std::string rule;  // "empty" or "invalid"
  };
  const std::vector<Id> ids = {
      {"", "empty"},     {" \t\u3000", "empty"}, {"a/b", "invalid"}, {"a\\b", "invalid"},
      {"C:", "invalid"}, {"a..b", "invalid"},    {"..", "invalid"},  {std::string("a\0b", 3), "invalid"}};
  for (const std::string kind : {"chat", "build"}) {
    const std::string key = kind + "Id";
    // Each entry holds otherwise well-formed arguments without a usable id, so the id is the only
    // reason for a refusal. The loop below puts it in.
    const std::vector<std::pair<std::string, json>> calls =
        kind == "chat"
            ? std::vector<std::pair<std::string, json>>{{"create_chat", {{"record", chat_value("", "x")}}},
                                                        {"remove_chat", json::object()},
                                                        {"set_chat_session", {{"sessionId", "s"}}},
                                                        {"update_chat_title", {{"title", "t"}, {"userRenamed", false}}},
                                                        {"append_chat_insight", {{"insight", insight_value("i")}}},
                                                        {"annotate_chat_promoted",
                                                         {{"taskId", "t"}, {"insightIds", json::array()}}}}
            : std::vector<std::pair<std::string, json>>{
                  {"create_build", {{"record", build_value("", "x")}}},
                  {"remove_build", json::object()},
                  {"set_build_status", {{"status", "idle"}}},
                  {"set_build_session", {{"sessionId", "s"}}},
                  {"set_build_worktree", {{"worktreeId", "w"}}},
                  {"update_build_title", {{"title", "t"}, {"userRenamed", false}}},
                  {"add_build_files_modified", {{"files", json::array()}}}};
    for (const auto& [command, base] : calls) {
      for (const auto& [id, rule] : ids) {
        json args = base;
        // The create commands carry the id inside the record, the others as an argument of their
        // own.
        if (args.contains("record")) {
          args["record"][key] = id;
        } else {
          args[key] = id;
        }
        // An invalid id is repeated in the text, as in "invalid chat_id: a/b"; a blank one is not.
        const std::string expected =
            rule == "empty" ? kind + "_id must not be empty" : "invalid " + kind + "_id: " + id;
        // The id is dumped as JSON in the failure message so that blanks and the zero byte can be
        // seen.
        EXPECT_EQ(refusal(command, args), expected) << command << " " << json(id).dump();
      }
    }
  }
  // After 13 commands with 8 ids each, 104 refused calls, not even the .korvane folder has been
  // made.
  EXPECT_FALSE(fs::exists(root() / ".korvane"));

  // A leading blank is part of the id, and of the file's name.
  answer("create_chat", {{"record", chat_value(" c", "x")}});
  EXPECT_TRUE(fs::exists(chats() / " c.json"));
}

TEST_F(ChatRecordsTest, WithoutAProjectOnlyTheIdChecksComeFirst) {
  ASSERT_TRUE(state_->clear_repo_path());
  const std::string none = "No repository path set. Open a repository first.";
  EXPECT_EQ(refusal("list_chats"), none);
  EXPECT_EQ(refusal("list_builds"), none);
  EXPECT_EQ(refusal("create_chat", {{"record", chat_value("c", "x")}}), none);
  // The order of checks depends on the command. Here the missing project is reported although the
  // id is bad, whereas remove_chat below looks at the id first.
  EXPECT_EQ(refusal("set_build_status", {{"buildId", "a/b"}, {"status", "x"}}), none);
  EXPECT_EQ(refusal("remove_chat", {{"chatId", "a/b"}}), "invalid chat_id: a/b");
  EXPECT_EQ(refusal("remove_build", {{"buildId", "b"}}), none);
}

TEST_F(ChatRecordsTest, ADamagedRecordIsReportedAndLeftAsItWas) {
  // Written by hand without createdAt, a required key; the build file below is not JSON at all.
  support::write_text(chats() / "c1.json", R"({"chatId":"c1","tabId":"t","title":"x"})");
  support::write_text(builds() / "b1.json", "{not json");
  const std::string chat_before = support::read_text(chats() / "c1.json");
  const std::string prefix = "Failed to parse " + (chats() / "c1.json").string() + ": ";
  // Column 39 is the closing brace of the record, the point where the object ends without the key.
  EXPECT_EQ(refusal("set_chat_session", {{"chatId", "c1"}, {"sessionId", "s"}}),
            prefix + "missing field `createdAt` at line 1 column 39");
  EXPECT_TRUE(refusal("update_build_title", {{"buildId", "b1"}, {"title", "t"}, {"userRenamed", true}})
                  .starts_with("Failed to parse " + (builds() / "b1.json").string() + ": "));
  // The files are compared as text, so even a rewrite with the same meaning would be noticed.
  EXPECT_EQ(support::read_text(chats() / "c1.json"), chat_before);
  EXPECT_EQ(support::read_text(builds() / "b1.json"), "{not json");

  // A folder where a record should be cannot be read.
  fs::create_directories(chats() / "c2.json");
  // The failure is reported as one of reading, not parsing. Only the start of the text is
  // compared; the reason after it is not pinned.
  EXPECT_TRUE(refusal("set_chat_session", {{"chatId", "c2"}, {"sessionId", "s"}})
                  .starts_with("Failed to read " + (chats() / "c2.json").string() + ": "));
}

TEST_F(ChatRecordsTest, MalformedArgumentsAreRefusedBeforeAnyFileWork) {
  // The first missing key in declared order is named: chatId is there, so tabId is reported.
  EXPECT_EQ(refusal("create_chat", {{"record", {{"chatId", "c"}}}}),
            "invalid args `record` for command `create_chat`: missing field `tabId`");
  EXPECT_EQ(refusal("append_chat_insight", {{"chatId", "c"}, {"insight", {{"id", "i"}}}}),
            "invalid args `insight` for command `append_chat_insight`: missing field `kind`");
  // An array is read as the record's fields by position. Three values end before createdAt, the
  // fourth and last required one.
  EXPECT_EQ(refusal("create_build", {{"record", {"b", "t", "x"}}}),
            "invalid args `record` for command `create_build`: invalid length 3, expected struct BuildRecord with 10 "
            "elements");
  // The first ten values fit the ten fields, nulls included where a session id may be absent, so
  // only the eleventh is at fault.
  EXPECT_EQ(refusal("create_chat", {{"record",
                                     {"c", "t", "x", "now", false, nullptr, nullptr, json::array(), json::array(),
                                      json::array(), "surplus"}}}),
            "invalid args `record` for command `create_chat`: invalid length 11, expected fewer elements in array");
  EXPECT_FALSE(fs::exists(root() / ".korvane"));
}

}  // namespace
}  // namespace korvane::chats::testing
