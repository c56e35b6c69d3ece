// The chat and build agents' tools as those agents call them through the real
// MCP server: titles named and yielding to the builder's rename, a build's
// status, insights recorded under fresh ids, and every refusal before any file
// is written or any event sent.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "pipeline/chats/build_store.h"
#include "pipeline/chats/chat_store.h"
#include "mcp/review_tools/agent_server_fixture.h"
#include "support/scoped_env.h"

namespace korvane::mcp::testing {
namespace {

namespace fs = std::filesystem;

// Adds stored chats and builds to the agent server fixture. Tests create a record, connect, call a
// tool, then read the record's file from disk, so they check what was kept and not only what the
// tool answered. The record has to come first, because the tools refuse an id that has none.
class ChatToolsTest : public AgentServerTest {
 protected:
  fs::path chat_file(const std::string& id) const { return korvane() / "chats" / (id + ".json"); }
  fs::path build_file(const std::string& id) const { return korvane() / "builds" / (id + ".json"); }
  // Reads the file anew each time, so a value taken before a tool call does not follow later
  // changes. Text that is not JSON throws and fails the test.
  json stored(const fs::path& file) const { return json::parse(support::read_text(file)); }

  // A fatal assertion in a helper leaves only the helper: the calling test is marked failed but
  // runs on.
  void make_build(const std::string& id) {
    ASSERT_TRUE(chats::create_build(
        *state_, project_.path(),
        {.build_id = id, .tab_id = "tab", .title = "New build", .created_at = "2026-01-01T00:00:00Z"}));
  }
  void make_chat(const std::string& id) {
    ASSERT_TRUE(chats::create_chat(
        *state_, project_.path(),
        {.chat_id = id, .tab_id = "tab", .title = "New chat", .created_at = "2026-01-01T00:00:00Z"}));
  }

  // The order of these two members matters: home_env_ takes its value from home_, and members are
  // destroyed in reverse, so the folder outlives the variable's scope. Both exist before SetUp
  // runs.
  support::TempFolder home_;
  support::ScopedEnv home_env_{"HOME", home_.path().string()};
};

TEST_F(ChatToolsTest, TheChatAgentNamesItsChatUntilTheBuilderRenamesIt) {
  make_chat("c1");
  connect_bound({.stage = "chat", .role = "chat", .chat_id = "c1"});
  // The spaces around the title are trimmed before it is stored, and the answer quotes the trimmed
  // text.
  EXPECT_EQ(call("korvane_set_chat_title", {{"chat_id", "c1"}, {"title", "  Login bug  "}}),
            ok("Chat title set to: \"Login bug\""));
  json file = stored(chat_file("c1"));
  EXPECT_EQ(file["title"], "Login bug");
  // Setting a title must leave the record's other fields as they were.
  EXPECT_EQ(file["tabId"], "tab");

  // Each round adds a two-byte character and a one-byte one. The literal is split because a hex
  // escape takes in every hex digit that follows, and the letter a is one.
  std::string hundred;
  for (int i = 0; i < 50; ++i)
    hundred +=
        "\xC3\xA9"
        "a";  // 100 characters, 150 bytes
  // 80 characters are 40 pairs of 3 bytes, so 120 bytes. A cut at 80 bytes would keep only 53
  // characters: 26 pairs and one more accent.
  const std::string first80 = hundred.substr(0, 40 * 3);
  // A chat title that is too long is shortened and accepted, whereas an insight's title over its
  // limit is refused.
  EXPECT_EQ(call("korvane_set_chat_title", {{"chat_id", "c1"}, {"title", hundred}}),
            ok("Chat title set to: \"" + first80 + "\""));
  EXPECT_EQ(stored(chat_file("c1"))["title"], first80);

  // The last argument marks the title as the builder's own, and from then on the agent's titles no
  // longer replace it.
  ASSERT_TRUE(chats::update_chat_title(*state_, project_.path(), "c1", "Builder's own", true));
  const std::string before = support::read_text(chat_file("c1"));
  EXPECT_EQ(call("korvane_set_chat_title", {{"chat_id", "c1"}, {"title", "Agent again"}}),
            ok("Chat title kept: the builder named this chat, so \"Agent again\" was not set."));
  // The comparison is of the whole text, so even a rewrite that changed only another field would
  // fail.
  EXPECT_EQ(support::read_text(chat_file("c1")), before);

  // Three events for three tool calls: the rename made directly in the store sends none. The call
  // that kept the builder's title still sends one, carrying the title the agent asked for.
  const auto emitted = events();
  ASSERT_EQ(emitted.size(), 3u);
  for (const auto& emit : emitted) EXPECT_EQ(emit.event, "korvane:chat-title-changed");
  EXPECT_EQ(json::parse(emitted[0].payload_json), json({{"chatId", "c1"}, {"title", "Login bug"}}));
  EXPECT_EQ(json::parse(emitted[2].payload_json), json({{"chatId", "c1"}, {"title", "Agent again"}}));
}

TEST_F(ChatToolsTest, TheBuildAgentSetsTitleAndStatusOfAnExistingBuild) {
  make_build("b1");
  connect_bound({.stage = "build", .role = "build", .build_id = "b1"});
  EXPECT_EQ(call("korvane_set_build_title", {{"build_id", "b1"}, {"title", "Checkout flow"}}),
            ok("Build title set to: \"Checkout flow\""));
  // The status is trimmed before it is matched, and the trimmed form is what the answer and the
  // event carry.
  EXPECT_EQ(call("korvane_set_build_status", {{"build_id", "b1"}, {"status", " needs-you "}}),
            ok("Build status set to: needs-you"));
  // After the builder's rename the build tool still gives its usual answer, unlike the chat tool,
  // so only the stored file shows which title held.
  ASSERT_TRUE(chats::update_build_title(*state_, project_.path(), "b1", "Builder's", true));
  EXPECT_EQ(call("korvane_set_build_title", {{"build_id", "b1"}, {"title", "Agent's"}}),
            ok("Build title set to: \"Agent's\""));
  // The builder's hold on the title does not extend to the status, which the agent can still
  // change.
  EXPECT_EQ(call("korvane_set_build_status", {{"build_id", "b1"}, {"status", "running"}}),
            ok("Build status set to: running"));
  const json file = stored(build_file("b1"));
  EXPECT_EQ(file["title"], "Builder's");
  EXPECT_EQ(file["status"], "running");

  // One event per tool call, in call order; the direct rename in between adds none. Index 2 below
  // is therefore the title call made after it.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"korvane:build-title-changed", "korvane:build-status-changed",
                                                     "korvane:build-title-changed", "korvane:build-status-changed"}));
  EXPECT_EQ(json::parse(events()[1].payload_json), json({{"buildId", "b1"}, {"status", "needs-you"}}));
  EXPECT_EQ(json::parse(events()[2].payload_json), json({{"buildId", "b1"}, {"title", "Agent's"}}));
}

TEST_F(ChatToolsTest, TheChatAgentRecordsInsightsUnderFreshIds) {
  make_chat("c1");
  connect_bound({.stage = "chat", .role = "chat", .chat_id = "c1"});
  // Of the four file_refs two survive: the first is trimmed, while the empty text and the number 7
  // are dropped without failing the call.
  const ToolAnswer answer = call("korvane_record_insight", {{"chat_id", "c1"},
                                                            {"kind", "proposed_action"},
                                                            {"title", "  Split the parser  "},
                                                            {"summary", " It does two things. "},
                                                            {"file_refs", {" src/a.cpp ", "", 7, "src/b.cpp"}}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  const std::string prefix = "Recorded proposed_action insight: \"Split the parser\" (id: ";
  // Fatal, because the substr below counts from the prefix's length and would throw or cut wrongly
  // on a shorter or different answer.
  ASSERT_TRUE(answer.text.starts_with(prefix)) << answer.text;
  // The id lies between the prefix and the closing bracket, hence the final minus one; the bracket
  // itself is checked further down.
  const std::string id = answer.text.substr(prefix.size(), answer.text.size() - prefix.size() - 1);
  EXPECT_EQ(id.size(), 26u);
  // The cast is needed because isdigit and islower are undefined for negative char values.
  for (char c : id)
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c))) << id;
  EXPECT_EQ(answer.text.back(), ')');

  const json insight = stored(chat_file("c1"))["insights"][0];
  EXPECT_EQ(insight["id"], id);
  EXPECT_EQ(insight["title"], "Split the parser");
  EXPECT_EQ(insight["summary"], "It does two things.");
  EXPECT_EQ(insight["fileRefs"], json({"src/a.cpp", "src/b.cpp"}));
  const std::string recorded = insight["recordedAt"];
  // Twenty characters ending in Z fit a UTC time in whole seconds, such as 2026-01-01T00:00:00Z.
  EXPECT_EQ(recorded.size(), 20u);
  EXPECT_EQ(recorded.back(), 'Z');

  ASSERT_EQ(event_names(), std::vector<std::string>{"korvane:chat-insight-recorded"});
  // The event carries the whole insight exactly as stored, with its id and time.
  EXPECT_EQ(json::parse(events()[0].payload_json), json({{"chatId", "c1"}, {"insight", insight}}));

  // A second call is a second insight, even with the same words.
  ASSERT_FALSE(call("korvane_record_insight",
                    {{"chat_id", "c1"}, {"kind", "bug"}, {"title", "Split the parser"}, {"summary", "s"}})
                   .is_error);
  EXPECT_EQ(stored(chat_file("c1"))["insights"].size(), 2u);
  // Leaving file_refs out stores an empty array, so the field is present either way.
  EXPECT_EQ(stored(chat_file("c1"))["insights"][1]["fileRefs"], json::array());
}

// Each refusal stops the tool before anything is written or emitted.
TEST_F(ChatToolsTest, RefusedCallsWriteAndEmitNothing) {
  make_chat("c1");
  make_build("b1");
  // Taken before any call, so that one comparison after the loop covers every refused case.
  const std::string chat_before = support::read_text(chat_file("c1"));
  const std::string build_before = support::read_text(build_file("b1"));
  // The handlers' own checks, for any id: an agent's token is held to its chat or build at the door.
  connect_as_orchestrator();
  // Two bytes per character: 121 characters are 242 bytes, yet the refusal must report 121. The
  // title of 120 characters takes 240 bytes and must pass.
  std::string accents121, title120;
  for (int i = 0; i < 121; ++i) accents121 += "\xC3\xA9";
  for (int i = 0; i < 120; ++i) title120 += "\xC3\xA9";
  struct Case {
    std::string tool;
    json arguments;
    ToolAnswer answer;
  };
  // Valid as it stands, so when a case changes one field, that field alone explains the refusal.
  const json insight = {{"chat_id", "c1"}, {"kind", "bug"}, {"title", "t"}, {"summary", "s"}};
  // Works on its own copy, so the shared insight stays valid for later cases. A null value removes
  // the key, which is how the missing-argument cases are made.
  auto with = [](json base, const std::string& key, json value) {
    if (value.is_null()) {
      base.erase(key);
    } else {
      base[key] = std::move(value);
    }
    return base;
  };
  // A number as chat_id counts as missing, and blank text as empty. Ids are not trimmed into
  // shape: b1 followed by a carriage return is refused although b1 exists. Titles and statuses are
  // trimmed first, so the refusal quotes needs_you without its spaces. The id holding a zero byte
  // is built with an explicit length, since a plain literal would end at that byte.
  const std::vector<Case> cases = {
      {"korvane_set_chat_title", {{"title", "t"}}, error("Missing required argument: chat_id")},
      {"korvane_set_chat_title", {{"chat_id", 5}, {"title", "t"}}, error("Missing required argument: chat_id")},
      {"korvane_set_chat_title", {{"chat_id", "c1"}}, error("Missing required argument: title")},
      {"korvane_set_chat_title", {{"chat_id", "  "}, {"title", "t"}}, error("chat_id must not be empty")},
      {"korvane_set_chat_title", {{"chat_id", "c1"}, {"title", " \n "}}, error("title must not be empty")},
      {"korvane_set_chat_title", {{"chat_id", "../c1"}, {"title", "t"}}, error("invalid chat_id: ../c1")},
      {"korvane_set_chat_title", {{"chat_id", "a\\b"}, {"title", "t"}}, error("invalid chat_id: a\\b")},
      // A chat the front end never created is not one an agent can name.
      {"korvane_set_chat_title", {{"chat_id", "c9"}, {"title", "t"}}, error("chat_id not found: c9")},
      {"korvane_set_chat_title", {{"chat_id", "c1\n"}, {"title", "t"}}, error("invalid chat_id: c1\n")},
      {"korvane_set_chat_title",
       {{"chat_id",
         "c\x7f"
         "1"},
        {"title", "t"}},
       error("invalid chat_id: c\x7f"
             "1")},
      {"korvane_set_build_title", {{"build_id", "b1\r"}, {"title", "t"}}, error("invalid build_id: b1\r")},
      {"korvane_set_build_status", {{"build_id", "\tb1"}, {"status", "idle"}}, error("invalid build_id: \tb1")},
      {"korvane_set_build_title", {{"build_id", ""}, {"title", "t"}}, error("build_id must not be empty")},
      {"korvane_set_build_title", {{"build_id", "b9"}, {"title", "t"}}, error("build_id not found: b9")},
      {"korvane_set_build_title", {{"build_id", "a:b"}, {"title", "t"}}, error("invalid build_id: a:b")},
      {"korvane_set_build_status", {{"build_id", "b1"}}, error("Missing required argument: status")},
      {"korvane_set_build_status",
       {{"build_id", "b1"}, {"status", "Idle"}},
       error("status must be one of running/needs-you/idle (got `Idle`)")},
      {"korvane_set_build_status",
       {{"build_id", "b1"}, {"status", " needs_you "}},
       error("status must be one of running/needs-you/idle (got `needs_you`)")},
      {"korvane_set_build_status", {{"build_id", "b9"}, {"status", "idle"}}, error("build_id not found: b9")},
      {"korvane_record_insight", with(insight, "chat_id", " "), error("chat_id must not be empty")},
      {"korvane_record_insight", with(insight, "kind", "Decision"),
       error("kind must be one of decision/finding/proposed_action/bug (got `Decision`)")},
      {"korvane_record_insight", with(insight, "kind", nullptr), error("Missing required argument: kind")},
      {"korvane_record_insight", with(insight, "title", "   "), error("title must not be empty")},
      {"korvane_record_insight", with(insight, "title", accents121),
       error("title exceeds 120-character limit (got 121)")},
      {"korvane_record_insight", with(insight, "summary", nullptr), error("Missing required argument: summary")},
      {"korvane_record_insight", with(insight, "summary", std::string(2001, 's')),
       error("summary exceeds 2000-character limit (got 2001)")},
      {"korvane_record_insight", with(insight, "chat_id", "c9"), error("chat_id not found: c9")},
      {"korvane_record_insight", with(insight, "chat_id", std::string("c\0", 2) + "1"),
       error("invalid chat_id: " + std::string("c\0", 2) + "1")},
  };
  for (const auto& c : cases) {
    // Names the tool and arguments in a failure, as all cases share the one check below.
    SCOPED_TRACE(c.tool + " " + c.arguments.dump());
    EXPECT_EQ(call(c.tool, c.arguments), c.answer);
  }
  EXPECT_TRUE(event_names().empty());
  EXPECT_EQ(support::read_text(chat_file("c1")), chat_before);
  EXPECT_EQ(support::read_text(build_file("b1")), build_before);
  // Directory order is unspecified, so the checks by name look for the files a wrongly accepted id
  // would have left.
  EXPECT_EQ(fs::directory_iterator(korvane() / "chats")->path().filename(), "c1.json");
  EXPECT_FALSE(fs::exists(korvane() / "chats" / "c9.json"));
  EXPECT_FALSE(fs::exists(korvane() / "chats" / "c1\n.json"));
  EXPECT_EQ(fs::directory_iterator(korvane() / "builds")->path().filename(), "b1.json");
  EXPECT_FALSE(fs::exists(project_.path() / "c1.json"));

  // The limits count characters, not bytes.
  EXPECT_FALSE(call("korvane_record_insight", with(insight, "title", title120)).is_error);

  // Without a project the argument checks still come first.
  ASSERT_TRUE(state_->clear_repo_path());
  const std::string none = "No repository path set. Open a repository first.";
  // The wrong status is reported even with no project open; the same call with a valid status gets
  // past that check and stops at the project instead.
  EXPECT_EQ(call("korvane_set_build_status", {{"build_id", "b1"}, {"status", "busy"}}),
            error("status must be one of running/needs-you/idle (got `busy`)"));
  EXPECT_EQ(call("korvane_set_build_status", {{"build_id", "b1"}, {"status", "idle"}}), error(none));
  EXPECT_EQ(call("korvane_set_chat_title", {{"chat_id", "c1"}, {"title", "t"}}), error(none));
  // The same insight passed with a longer title above, so here only the missing project can refuse
  // it.
  EXPECT_EQ(call("korvane_record_insight", insight), error(none));
}

}  // namespace
}  // namespace korvane::mcp::testing
