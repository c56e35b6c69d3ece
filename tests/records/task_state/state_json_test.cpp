// The task state file: the minimal eight keys, the full 32-key form written byte for byte,
// unknown keys dropped at the next write, free values with sorted keys, u32 bounds, the
// precedence of duplicate and missing keys, and the array form.
#include "records/task_state/state_json.h"

#include <gtest/gtest.h>

#include <string>

#include "base/codec/json_parse.h"
#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;

// Checks how the task state record is read from JSON text and written back, both indented and
// compact. Two texts serve as input and as expected output, so reading one and writing it again
// must give the same bytes. The tables pair an input with either its compact rewrite or the exact
// error text and position, and pass the rows to the golden runner. Together the cases fix the
// order of the members, which of them may be missing or null, how members that match no field are
// carried along, and how the same record is read from an array by position.
const std::string kMinimalText = R"({
  "id": "add-login-01JF",
  "status": "active",
  "stage": "scope",
  "phase": 0,
  "totalPhases": 1,
  "createdAt": "2026-01-02T03:04:05Z",
  "updatedAt": "2026-01-02T03:04:05Z",
  "events": []
})";

// The same members in the same order as kMinimalText, without the whitespace. It is 165 characters
// long, which ReadErrors relies on: behind one more space, the stray `x` stands at column 167.
const std::string kMinimalCompact =
    R"({"id":"add-login-01JF","status":"active","stage":"scope","phase":0,"totalPhases":1,)"
    R"("createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-02T03:04:05Z","events":[]})";

// Every key once, maps with one entry so that their order is fixed.
const std::string kFullText = R"({
  "id": "t1",
  "status": "awaiting_merge",
  "stage": "release",
  "phase": 3,
  "totalPhases": 3,
  "createdAt": "2026-01-02T03:04:05Z",
  "updatedAt": "2026-01-03T03:04:05Z",
  "events": [
    {
      "actor": null,
      "stage": "scope",
      "timestamp": "2026-01-02T03:04:06Z",
      "type": "stage_approved"
    },
    "a bare string event",
    {
      "actor": {
        "agentType": "reviewer",
        "kind": "agent",
        "sessionId": "s-1"
      },
      "type": "stage_looped_back"
    }
  ],
  "needsArchitecture": false,
  "needsDesign": true,
  "workflow": {
    "tier": "full",
    "template": "full-feature",
    "stages": [
      "scope",
      "implementation"
    ],
    "classifiedBy": "scope-agent",
    "rationale": "Crosses two subsystems"
  },
  "cancelledAt": "2026-01-04T00:00:00Z",
  "revertedBacklogItemId": "b-7",
  "stageApprovals": {
    "scope": "2026-01-02T03:04:06Z"
  },
  "completedAt": "2026-01-05T00:00:00Z",
  "stageContent": {
    "scope": "# Scope\n\nÄnderung – \"quoted\"\t\u0001"
  },
  "architectureIntel": {
    "a": [
      {
        "b": 1,
        "c": 2.5
      }
    ],
    "pass": "full"
  },
  "consolidatedAt": "2026-01-05T10:11:12.345+00:00",
  "stages": {
    "scope": {
      "status": "approved",
      "approvedAt": "2026-01-02T03:04:06Z",
      "startedAt": "2026-01-02T03:04:05Z",
      "revision": 0,
      "failedReason": "",
      "phaseStatus": "approved"
    }
  },
  "worktreePath": "/repo/.worktrees/t1",
  "worktreeBaseBranch": "main",
  "worktreeBaseBranchOverride": "develop",
  "worktreeLastSyncedAt": "2026-01-03T00:00:00Z",
  "loopBackHistory": [
    {
      "fromStage": "review",
      "reason": "integrate_base",
      "detail": "merge conflict",
      "actor": {
        "kind": "user"
      },
      "occurredAt": "2026-01-03T01:00:00Z"
    }
  ],
  "followsFrom": "t0",
  "reviewPayload": {
    "verdict": "approve",
    "summary": "Fine.",
    "filesReviewedCount": -1,
    "phasesReviewedCount": 3,
    "automatedChecks": [],
    "acceptanceCriteria": [],
    "headlineFindings": [],
    "requiredChanges": [],
    "codeQualityFindings": [],
    "securityFindings": [],
    "decisions": [],
    "revision": 1
  },
  "gatePolicies": {
    "review": "stop"
  },
  "stageModels": {
    "scope_initial": "opus"
  },
  "sizePoints": 5,
  "sizeBucket": "L",
  "ownerDeviceId": "dev-1",
  "ownerBuilder": {
    "source": "github",
    "login": "octo",
    "displayName": "Octo Cat",
    "avatarUrl": "https://example.test/a.png"
  }
})";

// The indented form gives each member its own line, yet an empty list stays `[]` on the line of
// its key, and no newline ends the text.
TEST(StateJson, MinimalFileHoldsTheEightKeysInOrder) {
  auto state = deserialize_state_json(kMinimalText);
  // ASSERT and not EXPECT, because the lines below dereference the result, which holds no record
  // after a failed read.
  ASSERT_TRUE(state.has_value()) << state.error().text();
  EXPECT_EQ(serialize_state_json(*state), kMinimalText);
  EXPECT_EQ(codec::to_compact(*state), kMinimalCompact);
  // Phase and events are not set here, so the comparison also requires a fresh StateJson to start
  // at phase 0 with no events.
  StateJson expected;
  expected.id = "add-login-01JF";
  expected.status = "active";
  expected.stage = "scope";
  expected.total_phases = 1;
  expected.created_at = expected.updated_at = "2026-01-02T03:04:05Z";
  EXPECT_EQ(*state, expected);
}

// kFullText is already in the writer's form: the free objects under events and architectureIntel
// have their keys sorted, quotes and control characters are escaped, and letters such as Ä stand
// as plain UTF-8. A key out of order in one of those free objects would fail the byte comparison.
TEST(StateJson, FullFileWritesBackByteForByte) {
  auto state = deserialize_state_json(kFullText);
  ASSERT_TRUE(state.has_value()) << state.error().text();
  EXPECT_EQ(serialize_state_json(*state), kFullText);
  ASSERT_TRUE(state->loop_back_history.has_value());
  // The object `{"kind":"user"}` must come back as a LoopBackUser, not just as some actor.
  EXPECT_EQ(state->loop_back_history->at(0).actor, LoopBackActor{LoopBackUser{}});
  // An explicit zero counts as present, so `"revision": 0` is kept in the rewrite and not left out
  // as a default.
  EXPECT_EQ(state->stages->at("scope").revision, 0u);
  // The value tree holds the same content, objects keyed in byte order.
  EXPECT_EQ(codec::to_value(*state), *codec::parse_json(kFullText));
  // Reading from the tree must give the same record as reading from the text, although the tree no
  // longer has the members in file order.
  auto again = codec::from_value<StateJson>(codec::to_value(*state));
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_EQ(*again, *state);
}

// `Stage` and `total_phases` match no field, since case and spelling count, and they stay in front
// because no known field precedes them. Known members move to the declared order: the input has
// stageModels, loopBackHistory, gatePolicies, future; the output has loopBackHistory,
// gatePolicies, future, stageModels, with `future` still right behind gatePolicies.
TEST(StateJson, UnknownKeysNullsAndFreeValuesOnRewrite) {
  const std::string input = R"({"Stage":"x","total_phases":9,"id":"t","status":"paused","stage":"design",
    "phase":1,"totalPhases":2,"createdAt":"c","updatedAt":"u","needsDesign":null,"sizePoints":null,
    "events":[{"type":"b","timestamp":"t","a":{"z":1,"y":[{"q":1,"p":2}]}},3,null],
    "architectureIntel":"just text","workflow":null,"ownerBuilder":null,"reviewPayload":null,
    "stageModels":{},"loopBackHistory":[],
    "gatePolicies":{"scope":"stop","scope":"auto","design":"stop"},
    "future":{"nested":[1,2,{"deep":true}]}})";
  auto state = deserialize_state_json(input);
  ASSERT_TRUE(state.has_value()) << state.error().text();
  // Null for an optional member reads as absent, so the rewrite has no such key. An empty map or
  // list is a value and stays, as stageModels and loopBackHistory show.
  EXPECT_FALSE(state->needs_design.has_value());
  EXPECT_FALSE(state->size_points.has_value());
  // Inside a map the last of two equal keys wins, unlike a repeated field of the record itself,
  // which ReadErrors expects to be refused.
  EXPECT_EQ(state->gate_policies->at("scope"), "auto");
  // Keys of free values are sorted at every depth, so the `z`, `y` inside the first event come out
  // as `y`, `z`. The list around them keeps its order, with the number and the null in place.
  EXPECT_EQ(codec::to_compact(*state),
            R"({"Stage":"x","total_phases":9,"id":"t","status":"paused","stage":"design","phase":1,"totalPhases":2,)"
            R"("createdAt":"c","updatedAt":"u","events":[{"a":{"y":[{"p":2,"q":1}],"z":1},)"
            R"("timestamp":"t","type":"b"},3,null],"architectureIntel":"just text",)"
            R"("loopBackHistory":[],"gatePolicies":{"design":"stop","scope":"auto"},)"
            R"("future":{"nested":[1,2,{"deep":true}]},"stageModels":{}})")
      << "members no field names are kept where they stood: after the field they followed";
}

// Columns count from 1. A wrong scalar is reported at its last character, a missing field at the
// closing brace, a duplicate at the closing quote of the second key, and an object where a list
// belongs one column before its brace: `{"id":"t","events":` is 19 characters long, hence column
// 19.
TEST(StateJson, ReadErrors) {
  // This text is 44 characters long, so after `"phase":` the value begins at column 53: `-1` ends
  // at 54, `1.5` at 55 and `4294967296` at 62. A change here moves every column expected in the
  // rows built from it.
  const std::string head = R"({"id":"t","status":"active","stage":"scope",)";
  const std::string tail = R"("createdAt":"c","updatedAt":"u","events":[]})";
  // The first row holds the largest u32, 4294967295; one more is refused, and so is `1.0`,
  // although its value is whole. The rows marked kSkip are those whose input is not one complete
  // JSON value with distinct keys: a repeated key, text after the end, and no text at all.
  const Case cases[] = {
      {head + R"("phase":0,"totalPhases":4294967295,)" + tail,
       R"({"id":"t","status":"active","stage":"scope","phase":0,"totalPhases":4294967295,"createdAt":"c","updatedAt":"u","events":[]})"},
      {head + R"("phase":-1,"totalPhases":1,)" + tail, "invalid value: integer `-1`, expected u32 at line 1 column 54"},
      {head + R"("phase":1.5,"totalPhases":1,)" + tail,
       "invalid type: floating point `1.5`, expected u32 at line 1 column 55"},
      {head + R"("phase":1.0,"totalPhases":1,)" + tail,
       "invalid type: floating point `1.0`, expected u32 at line 1 column 55"},
      {head + R"("phase":4294967296,"totalPhases":1,)" + tail,
       "invalid value: integer `4294967296`, expected u32 at line 1 column 62"},
      {head + R"("phase":"1","totalPhases":1,)" + tail, "invalid type: string \"1\", expected u32 at line 1 column 55"},
      {head + R"("phase":0,"totalPhases":1,"sizePoints":-5,)" + tail,
       "invalid value: integer `-5`, expected u32 at line 1 column 85"},
      {R"({"id":"t","status":"active","status":"paused"})", "duplicate field `status` at line 1 column 36",
       golden::kSkip},
      {R"({"id":"t","status":"active","stage":"scope","phase":0,"totalPhases":1,"createdAt":"c","updatedAt":"u"})",
       "missing field `events` at line 1 column 102"},
      {R"({"status":"active","stage":"scope","phase":0,"totalPhases":1,"createdAt":"c","updatedAt":"u"})",
       "missing field `id` at line 1 column 93"},
      {head + R"("phase":0,"totalPhases":1,"architectureIntel":null,"consolidatedAt":null,)" + tail,
       R"({"id":"t","status":"active","stage":"scope","phase":0,"totalPhases":1,"createdAt":"c","updatedAt":"u","events":[]})"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {head + R"("phase":0,"totalPhases":1,"needsDesign":"no",)" + tail,
       "invalid type: string \"no\", expected a boolean at line 1 column 88"},
      {R"({"id":"t","events":{}})", "invalid type: map, expected a sequence at line 1 column 19"},
      {head + R"("phase":0,"totalPhases":1,"stages":{"scope":{"status":"done"}},)" + tail,
       "unknown variant `done`, expected one of `not_started`, `in_progress`, `awaiting_approval`, "
       "`approved`, `changes_requested`, `failed`, `skipped` at line 1 column 104"},
      {head + R"("phase":0,"totalPhases":1,"workflow":{"tier":"t","template":"x","classifiedBy":"a"},)" + tail,
       "missing field `stages` at line 1 column 127"},
      {head + R"("phase":0,"totalPhases":1,"stageApprovals":{"scope":1},)" + tail,
       "invalid type: integer `1`, expected a string at line 1 column 97"},
      {kMinimalCompact + " x", "trailing characters at line 1 column 167", golden::kSkip},
      {"[]", "invalid length 0, expected struct StateJson with 32 elements at line 1 column 2"},
      {"7", "invalid type: integer `7`, expected struct StateJson at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0", golden::kSkip},
  };
  golden::run_cases<StateJson>(cases);
}

// Elements follow the declared order of the 32 fields. The first 26 must be there, if only as
// null; the last six, from gatePolicies on, may be cut off.
TEST(StateJson, ArrayFormByPosition) {
  const std::string first8 = R"("t","active","scope",0,1,"c","u",[])";
  // Fills positions 9 to 25, needsArchitecture to followsFrom, so together with first8 the array
  // has 25 elements, one too few.
  const std::string nulls17 = ",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null";
  // The added null is position 26, reviewPayload, the last one that has to be present.
  const std::string at26 = "[" + first8 + nulls17 + ",null";
  const std::string minimal =
      R"({"id":"t","status":"active","stage":"scope","phase":0,"totalPhases":1,"createdAt":"c","updatedAt":"u","events":[]})";
  // Seven nulls behind at26 make 33 elements. The first message points at the start of the 33rd,
  // column 158; the second gives the count and no position. `["github",null,"G",null]` shows that
  // a nested record takes the array form too, and that its nulls are not written.
  const Case cases[] = {
      {at26 + "]", minimal},
      {at26 + R"(,{"review":"auto"},null,8,"XL","d",["github",null,"G",null]])",
       R"({"id":"t","status":"active","stage":"scope","phase":0,"totalPhases":1,"createdAt":"c","updatedAt":"u","events":[],"gatePolicies":{"review":"auto"},"sizePoints":8,"sizeBucket":"XL","ownerDeviceId":"d","ownerBuilder":{"source":"github","displayName":"G"}})"},
      {"[" + first8 + nulls17 + "]",
       "invalid length 25, expected struct StateJson with 32 elements at line 1 column 122"},
      {at26 + ",null,null,null,null,null,null,null]", "trailing characters at line 1 column 158",
       "invalid length 33, expected fewer elements in array"},
  };
  golden::run_cases<StateJson>(cases);
}

}  // namespace
}  // namespace korvane::records
