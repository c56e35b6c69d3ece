// Loop-back entries and their actor: the tag anywhere in the object, the user variant's
// ignored keys, the agent's held fields (type, duplicate and missing messages after the
// whole value), the array form, and the actor written with `kind` first.
#include "records/task_state/loop_back.h"

#include <gtest/gtest.h>

#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;

// Covers reading and writing of loop-back entries and of the actor inside them, a user or an agent
// told apart by its kind tag. The actor is tested alone first, then nested in an entry, where
// error columns count from the start of the whole text. Golden tables carry the read cases, while
// the written forms, surplus array elements and a list of entries are checked by hand.
TEST(LoopBackActorRead, GoldenTable) {
  // When an error appears depends on the form. With "agentType":7 in an object the message points
  // to column 46, the closing brace, because the agent's fields are judged after the whole object
  // is read. A bad or repeated kind is reported where it stands, as at column 21. In the array
  // form ["agent",1,"s"] the wrong type is reported at once, at column 10. The length in "invalid
  // length 1" counts the fields after the tag, not the tag itself.
  const Case cases[] = {
      {R"({"kind":"user"})", R"({"kind":"user"})"},
      {R"({"kind":"user","note":"x","agentType":5,"agentType":6})", R"({"kind":"user"})", golden::kSkip},
      {R"({"agentType":"implementer","sessionId":"s1","kind":"agent"})",
       R"({"kind":"agent","agentType":"implementer","sessionId":"s1"})"},
      {R"({"sessionId":"s1","x":[1,{"y":2}],"agentType":"r","kind":"agent"})",
       R"({"kind":"agent","agentType":"r","sessionId":"s1"})"},
      {R"({"agentType":"implementer","kind":"agent"})", "missing field `sessionId` at line 1 column 42"},
      {R"({"kind":"agent"})", "missing field `agentType` at line 1 column 16"},
      {R"({"kind":"agent","agentType":7,"sessionId":"s"})",
       "invalid type: integer `7`, expected a string at line 1 column 46"},
      {R"({"kind":"agent","agentType":"a","agentType":"b","sessionId":"s"})",
       "duplicate field `agentType` at line 1 column 64", golden::kSkip},
      {R"({"kind":"user","kind":"user"})", "duplicate field `kind` at line 1 column 21", golden::kSkip},
      {R"({"note":"x"})", "missing field `kind` at line 1 column 12"},
      {"{}", "missing field `kind` at line 1 column 2"},
      {R"({"kind":"Agent","agentType":"a","sessionId":"s"})",
       "unknown variant `Agent`, expected `user` or `agent` at line 1 column 15"},
      {R"({"kind":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {R"({"kind":{"user":null}})", "invalid type: map, expected variant identifier at line 1 column 8"},
      {R"("user")", "invalid type: string \"user\", expected internally tagged enum LoopBackActor at line 1 column 6"},
      {"null", "invalid type: null, expected internally tagged enum LoopBackActor at line 1 column 4"},
      // Array form: the tag first, then the variant's fields.
      {R"(["user"])", R"({"kind":"user"})"},
      {R"(["agent","t","s"])", R"({"kind":"agent","agentType":"t","sessionId":"s"})"},
      {"[]", "missing field `kind` at line 1 column 2"},
      {R"(["agent","t"])",
       "invalid length 1, expected struct variant LoopBackActor::Agent with 2 elements at line 1 column 13"},
      {R"(["agent",1,"s"])", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"(["admin"])", "unknown variant `admin`, expected `user` or `agent` at line 1 column 8"},
  };
  golden::run_cases<LoopBackActor>(cases);

  // Nothing may follow the variant's own fields in the array form.
  for (const char* surplus : {R"(["agent","t","s","x"])", R"(["user",null])"}) {
    SCOPED_TRACE(surplus);
    EXPECT_FALSE(codec::from_text<LoopBackActor>(surplus).has_value());
    EXPECT_FALSE(codec::from_value<LoopBackActor>(nlohmann::json::parse(surplus)).has_value());
  }
}

TEST(LoopBackActorWrite, KindFirstInTextSortedInValueTree) {
  const auto agent = LoopBackActor{LoopBackAgent{"reviewer", "sess-9"}};
  // Text output keeps the declared order with kind in front. The value tree below is a nlohmann
  // object, which sorts its keys, so agentType comes before kind there.
  EXPECT_EQ(codec::to_compact(agent), R"({"kind":"agent","agentType":"reviewer","sessionId":"sess-9"})");
  EXPECT_EQ(codec::to_pretty(LoopBackActor{LoopBackUser{}}), "{\n  \"kind\": \"user\"\n}");
  EXPECT_EQ(serialize_loop_back_actor(agent),
            nlohmann::json({{"agentType", "reviewer"}, {"kind", "agent"}, {"sessionId", "sess-9"}}));
  EXPECT_EQ(serialize_loop_back_actor(LoopBackActor{LoopBackUser{}}), nlohmann::json({{"kind", "user"}}));
  // The writer above returns a value tree while this reader takes text, so the round trip goes
  // through the compact form.
  auto back = deserialize_loop_back_actor(codec::to_compact(agent));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, agent);
}

TEST(LoopBackEntryRead, GoldenTable) {
  // A null detail is dropped on writing, but an empty string is kept. The array form is positional
  // and needs all five elements, with null holding the place of an absent detail. Without it,
  // ["review","r",{"kind":"user"},"t"] puts the actor in the detail position and fails as a map
  // where a string belongs. For an agent without sessionId, column 92 is the actor's closing
  // brace, not the entry's.
  const Case cases[] = {
      {R"({"occurredAt":"t","actor":{"kind":"user"},"reason":"r","fromStage":"review"})",
       R"({"fromStage":"review","reason":"r","actor":{"kind":"user"},"occurredAt":"t"})"},
      {R"({"fromStage":"release","reason":"integrate_base","detail":null,"actor":{"kind":"user"},"occurredAt":"t","extra":1})",
       R"({"fromStage":"release","reason":"integrate_base","actor":{"kind":"user"},"occurredAt":"t"})"},
      {R"({"fromStage":"review","reason":"r","detail":"","actor":["agent","a","s"],"occurredAt":"t"})",
       R"({"fromStage":"review","reason":"r","detail":"","actor":{"kind":"agent","agentType":"a","sessionId":"s"},"occurredAt":"t"})"},
      {R"({"fromStage":"review","reason":"r","actor":{"kind":"user"}})",
       "missing field `occurredAt` at line 1 column 59"},
      {R"({"actor":{"kind":"user"},"occurredAt":"t"})", "missing field `fromStage` at line 1 column 42"},
      {R"({"fromStage":"review","reason":"r","occurredAt":"t","actor":{"kind":"agent","agentType":"a"}})",
       "missing field `sessionId` at line 1 column 92"},
      {R"(["review","r",null,{"kind":"user"},"t"])",
       R"({"fromStage":"review","reason":"r","actor":{"kind":"user"},"occurredAt":"t"})"},
      {R"(["review","r",{"kind":"user"},"t"])", "invalid type: map, expected a string at line 1 column 14"},
      {R"(["review","r",null,{"kind":"user"}])",
       "invalid length 4, expected struct LoopBackEntry with 5 elements at line 1 column 35"},
  };
  golden::run_cases<LoopBackEntry>(cases);
}

TEST(LoopBackEntryRead, HistoryKeepsItsOrder) {
  // The literal is already in the written form, with keys in declared order and detail present
  // only where it is set. That is why the output can be compared with the input as it stands.
  const std::string history =
      R"([{"fromStage":"review","reason":"a","actor":{"kind":"user"},"occurredAt":"1"},)"
      R"({"fromStage":"release","reason":"b","actor":{"kind":"agent","agentType":"x","sessionId":"y"},"occurredAt":"2"},)"
      R"({"fromStage":"review","reason":"c","detail":"d","actor":{"kind":"user"},"occurredAt":"3"}])";
  auto entries = codec::from_text<std::vector<LoopBackEntry>>(history);
  ASSERT_TRUE(entries.has_value()) << entries.error().text();
  // The size must be confirmed before the third entry is indexed below.
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[2].reason, "c");
  EXPECT_EQ(codec::to_compact(*entries), history);
}

}  // namespace
}  // namespace korvane::records
