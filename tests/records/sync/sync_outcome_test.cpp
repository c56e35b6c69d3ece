// SyncOutcome: every variant's written form, the tag anywhere on reading, keys of other
// variants dropped, the counts' bounds and the exact messages through text and values.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "records/sync/sync_log.h"
#include "records/sync/sync_outcome.h"

namespace {

using namespace korvane::records;
using korvane::codec::Layout;

TEST(SyncOutcome, EveryVariantWrittenKindFirst) {
  // Conflict appears twice to cover both words of its conflictKind. 4294967295 is the largest u32
  // and must survive in both directions. The rows with a quote and a newline check escaping, and
  // the soft failure shows that empty strings are written, not left out.
  const struct {
    SyncOutcome outcome;
    const char* json;
  } cases[] = {
      {outcome::Synced{3, "2024-05-01T10:00:00Z"},
       R"({"kind":"synced","mergedCommits":3,"at":"2024-05-01T10:00:00Z"})"},
      {outcome::AlreadyUpToDate{"t"}, R"({"kind":"alreadyUpToDate","at":"t"})"},
      {outcome::Conflict{"clash", "t", ConflictKind::source},
       R"({"kind":"conflict","message":"clash","at":"t","conflictKind":"source"})"},
      {outcome::Conflict{"clash", "t", ConflictKind::workState},
       R"({"kind":"conflict","message":"clash","at":"t","conflictKind":"workState"})"},
      {outcome::Pushed{4294967295u, "t"}, R"({"kind":"pushed","pushedCommits":4294967295,"at":"t"})"},
      {outcome::PushFailed{"denied \"x\"", "t"}, R"({"kind":"pushFailed","reason":"denied \"x\"","at":"t"})"},
      {outcome::HookFailed{"pre-push", "line\n", "t"},
       R"({"kind":"hookFailed","hook":"pre-push","output":"line\n","at":"t"})"},
      {outcome::Committed{"save", "t"}, R"({"kind":"committed","message":"save","at":"t"})"},
      {outcome::SaveBlocked{"locked", "t"}, R"({"kind":"saveBlocked","detail":"locked","at":"t"})"},
      {outcome::SoftFailure{"", ""}, R"({"kind":"softFailure","message":"","at":""})"},
      {outcome::Diverged{"main", 1, 2, "t"},
       R"({"kind":"diverged","baseBranch":"main","ahead":1,"behind":2,"at":"t"})"},
  };
  for (const auto& c : cases) {
    // Called without a layout, the serializer writes the compact form.
    EXPECT_EQ(serialize_sync_outcome(c.outcome), c.json);
    auto back = deserialize_sync_outcome(c.json);
    ASSERT_TRUE(back.has_value()) << c.json << back.error().text();
    EXPECT_EQ(*back, c.outcome) << c.json;
    // The parsed tree has its keys sorted, so "at" now comes ahead of "kind" and the value reader
    // must find the tag wherever it is.
    EXPECT_EQ(korvane::codec::from_value<SyncOutcome>(nlohmann::json::parse(c.json)).value(), c.outcome);
  }
  // The indented layout changes whitespace only: same keys, same order, and no newline at the end.
  EXPECT_EQ(serialize_sync_outcome(outcome::Diverged{"main", 1, 2, "t"}, Layout::Pretty),
            "{\n  \"kind\": \"diverged\",\n  \"baseBranch\": \"main\",\n  \"ahead\": 1,\n  \"behind\": 2,\n"
            "  \"at\": \"t\"\n}");
}

TEST(SyncOutcome, LenientWhereTheRecordAllows) {
  // A conflict without conflictKind reads as source, and the word may also come as a one-key
  // object holding null. The array form takes the tag first, then the fields by position. Counts
  // are accepted at both ends of the range, 4294967295 and 0.
  const struct {
    const char* json;
    SyncOutcome outcome;
  } cases[] = {
      {R"({"at":"x","conflictKind":"workState","message":"m","kind":"conflict"})",
       outcome::Conflict{"m", "x", ConflictKind::workState}},
      {R"({"kind":"conflict","message":"m","at":"x"})", outcome::Conflict{"m", "x", ConflictKind::source}},
      {R"({"kind":"conflict","message":"m","at":"x","conflictKind":{"workState":null}})",
       outcome::Conflict{"m", "x", ConflictKind::workState}},
      {R"({"kind":"pushed","pushedCommits":1,"at":""})", outcome::Pushed{1, ""}},
      {R"({"kind":"diverged","baseBranch":"m","ahead":4294967295,"behind":0,"at":""})",
       outcome::Diverged{"m", 4294967295u, 0, ""}},
      {R"(["synced",3,"t"])", outcome::Synced{3, "t"}},
  };
  for (const auto& c : cases) {
    auto read = deserialize_sync_outcome(c.json);
    ASSERT_TRUE(read.has_value()) << c.json << read.error().text();
    EXPECT_EQ(*read, c.outcome) << c.json;
  }
  // Keys of a newer version, whatever they hold, are kept where they stood among the fields.
  auto newer =
      deserialize_sync_outcome(R"({"kind":"pushed","mergedCommits":"zz","pushedCommits":1,"bogus":[1,{}],"at":""})");
  ASSERT_TRUE(newer.has_value()) << newer.error().text();
  // mergedCommits belongs to the synced variant. Under the tag pushed it is just an unknown key,
  // so its text value does not clash with a count.
  EXPECT_EQ(std::get<outcome::Pushed>(*newer).pushed_commits, 1u);
  // The unknown keys return between the same neighbours as before, not gathered at the end.
  EXPECT_EQ(serialize_sync_outcome(*newer),
            R"({"kind":"pushed","mergedCommits":"zz","pushedCommits":1,"bogus":[1,{}],"at":""})");
}

// The sync log a newer version wrote: its own members, in the log and in an entry, stay.
TEST(SyncLogFile, ANewerVersionsMembersStayThroughARewrite) {
  // Already in the indented form that the log is written in, so the rewritten text can be compared
  // exactly. One unknown member sits in the entry, another beside the list.
  const std::string text =
      "{\n  \"entries\": [\n    {\n      \"kind\": \"synced\",\n      \"mergedCommits\": 2,\n      \"at\": \"t\",\n"
      "      \"host\": \"ci\"\n    }\n  ],\n  \"rotatedAt\": \"r\"\n}";
  auto log = deserialize_sync_log(text);
  ASSERT_TRUE(log.has_value()) << log.error().text();
  // Changes the log before the rewrite, to show that adding an entry does not disturb the kept
  // members.
  log->entries.push_back(outcome::Pushed{1, "u"});
  // "host" stays with the first entry and does not leak into the new one, and "rotatedAt" still
  // follows the longer list.
  EXPECT_EQ(
      serialize_sync_log(*log),
      "{\n  \"entries\": [\n    {\n      \"kind\": \"synced\",\n      \"mergedCommits\": 2,\n      \"at\": \"t\",\n"
      "      \"host\": \"ci\"\n    },\n    {\n      \"kind\": \"pushed\",\n      \"pushedCommits\": 1,\n"
      "      \"at\": \"u\"\n    }\n  ],\n  \"rotatedAt\": \"r\"\n}");
}

// The names are in the order of the variants, which is also the order behind the index checked in
// the kind table.
constexpr const char* kTen =
    "expected one of `synced`, `alreadyUpToDate`, `conflict`, `pushed`, `pushFailed`, `hookFailed`, "
    "`committed`, `saveBlocked`, `softFailure`, `diverged`";

TEST(SyncOutcome, RejectedRecords) {
  // The value message has three uses: empty derives it from the text message, "-" skips the value
  // check, and other text is expected as it stands. The row with kind twice needs its own text
  // because parsing to a tree leaves a single kind, so the first fault left is the missing count.
  // For u32 the rows try one above the maximum, one below zero, and 3.0, which is refused for its
  // type although it is whole.
  const struct {
    const char* json;
    std::string text_message;
    std::string value_message;  // empty: the text message without its position
  } cases[] = {
      {R"({"kind":"already_up_to_date","at":"x"})",
       std::string("unknown variant `already_up_to_date`, ") + kTen + " at line 1 column 28", ""},
      {R"({"kind":"Synced","mergedCommits":1,"at":"x"})",
       std::string("unknown variant `Synced`, ") + kTen + " at line 1 column 16", ""},
      {R"({"kind":"push_failed","reason":"r","at":"x"})",
       std::string("unknown variant `push_failed`, ") + kTen + " at line 1 column 21", ""},
      {R"({"kind":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9", ""},
      {R"({"at":"x"})", "missing field `kind` at line 1 column 10", ""},
      {R"({"kind":"pushed","kind":"pushed"})", "duplicate field `kind` at line 1 column 23",
       "missing field `pushedCommits`"},
      {R"({"kind":"pushed","pushedCommits":1,"pushedCommits":2,"at":""})",
       "duplicate field `pushedCommits` at line 1 column 61", "-"},
      {R"({"kind":"diverged","baseBranch":"m","ahead":4294967296,"behind":0,"at":""})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 74", ""},
      {R"({"kind":"diverged","baseBranch":"m","ahead":-1,"behind":0,"at":""})",
       "invalid value: integer `-1`, expected u32 at line 1 column 66", ""},
      {R"({"kind":"diverged","baseBranch":"m","ahead":3.0,"behind":0,"at":""})",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 67", ""},
      {R"({"kind":"hookFailed","hook":"pre-push","at":"x"})", "missing field `output` at line 1 column 48", ""},
      {R"({"kind":"synced","mergedCommits":1,"at":null})", "invalid type: null, expected a string at line 1 column 45",
       ""},
      {R"({"kind":"conflict","message":"m","at":"x","conflictKind":"Source"})",
       "unknown variant `Source`, expected `source` or `workState` at line 1 column 66", ""},
      {R"("synced")", "invalid type: string \"synced\", expected internally tagged enum SyncOutcome at line 1 column 8",
       ""},
      {R"(null)", "invalid type: null, expected internally tagged enum SyncOutcome at line 1 column 4", ""},
      {R"({"kind":"synced","mergedCommits":1,"at":"x","x":[})", "expected value at line 1 column 50", "-"},
  };
  for (const auto& c : cases) {
    auto read = deserialize_sync_outcome(c.json);
    ASSERT_FALSE(read.has_value()) << c.json;
    EXPECT_EQ(read.error().text(), c.text_message) << c.json;
    // Has to come before the parse. The unfinished list would make nlohmann's parse throw, and a
    // repeated pushedCommits collapses to one key and would read without error. The text message
    // has been checked by then.
    if (c.value_message == "-") continue;  // the value tree cannot show this fault
    const std::string expected =
        c.value_message.empty() ? c.text_message.substr(0, c.text_message.rfind(" at line ")) : c.value_message;
    auto value = korvane::codec::from_value<SyncOutcome>(nlohmann::json::parse(c.json));
    ASSERT_FALSE(value.has_value()) << c.json;
    EXPECT_EQ(value.error().text(), expected) << c.json;
  }
}

TEST(SyncOutcome, KindTable) {
  // The index counts from 0, so the last of the ten names is 9.
  EXPECT_EQ(match_sync_outcome_kind("diverged"), 9u);
  // An unknown name, here one that differs just in its capital, gives no index and raises no
  // error.
  EXPECT_EQ(match_sync_outcome_kind("Diverged"), std::nullopt);
  // The name is found from the type alone, without an outcome at hand.
  EXPECT_EQ(sync_outcome_kind<outcome::SoftFailure>(), "softFailure");
  // Gets the time from whichever variant is held, so a caller need not unpack it first.
  EXPECT_EQ(sync_outcome_at(SyncOutcome{outcome::Committed{"m", "when"}}), "when");
}

}  // namespace
