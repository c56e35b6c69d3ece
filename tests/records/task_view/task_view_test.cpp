// TaskSummary and TaskDetail: golden compact texts, the null-or-left-out rules, and the
// sorted value tree that must carry the same keys and values as the compact text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/json_text_source.h"
#include "records/task_view/task_view.h"

namespace {

using namespace korvane::records;

// Checks the two JSON views of a task, the short summary used in lists and the detail, both built
// from a state record, the frontmatter and a title. state() and frontmatter() supply the inputs,
// task_summary_from and task_detail_from combine them, and the serializers give compact text that
// is compared whole, by fragments or by its top-level keys. Optional members without a value are
// left out, except that type, and in a summary also priority, are then written as null. The detail
// is also turned into a value tree, which must hold the same content as its text.
constexpr const char* kState = R"({
  "id": "task-a-01hx2k3m4n5p",
  "status": "active",
  "stage": "review",
  "phase": 2,
  "totalPhases": 3,
  "createdAt": "2024-05-01T10:00:00Z",
  "updatedAt": "2024-05-02T10:00:00Z",
  "events": [{"type": "stage_advanced", "to": "review", "timestamp": "2024-05-02T10:00:00Z"}],
  "needsArchitecture": false,
  "workflow": {"tier": "standard", "template": "full", "stages": ["scope", "review"], "classifiedBy": "scope-agent"},
  "cancelledAt": "c",
  "revertedBacklogItemId": "bli-x-1",
  "stageApprovals": {"scope": "s1", "design": "d1"},
  "completedAt": "done",
  "stageContent": {"scope": "text"},
  "architectureIntel": {"z": 1, "a": [true]},
  "consolidatedAt": "2024-05-02T10:00:00.5+00:00",
  "stages": {"scope": {"status": "approved", "revision": 0}},
  "worktreePath": "/w",
  "worktreeBaseBranch": "main",
  "worktreeBaseBranchOverride": "dev",
  "worktreeLastSyncedAt": "ls",
  "loopBackHistory": [{"fromStage": "review", "reason": "r", "actor": {"kind": "user"}, "occurredAt": "o"}],
  "reviewPayload": {"verdict": "approve", "summary": "ok", "filesReviewedCount": 3, "phasesReviewedCount": 1,
                    "automatedChecks": [], "acceptanceCriteria": [], "headlineFindings": [], "requiredChanges": [],
                    "codeQualityFindings": [], "securityFindings": [], "decisions": ["d"], "revision": 1},
  "gatePolicies": {"review": "manual"},
  "stageModels": {"review": "opus"},
  "sizePoints": 5,
  "sizeBucket": "m",
  "ownerDeviceId": "dev-1",
  "ownerBuilder": {"source": "github", "login": "ana", "displayName": "Ana"}
})";

// Parses kState afresh on each call, so a test may change its copy, as the full-detail test does
// with follows_from. kState has neither followsFrom nor needsDesign: the lack of the first lets
// the frontmatter's value through, and the second is accordingly not among the expected detail
// keys.
StateJson state() {
  auto s = deserialize_state_json(kState);
  // The streamed text is evaluated only when the check fails, so error() is not called on a good
  // result.
  EXPECT_TRUE(s.has_value()) << s.error().text();
  return *s;
}

// Repeats id, status, stage and phases as kState has them and adds what kState lacks: type,
// priority, mode, source id, linked issues and a parent task.
TaskFrontmatter frontmatter() {
  TaskFrontmatter fm;
  fm.id = "task-a-01hx2k3m4n5p";
  fm.status = "active";
  fm.stage = "review";
  fm.phase = 2;
  fm.total_phases = 3;
  fm.type = "bug";
  fm.priority = "high";
  fm.mode = "autonomous";
  fm.source_id = "1234";
  // The two empty members are not written: the issue comes out as `{"system":"github","id":"7"}`.
  fm.linked_issues = std::vector<LinkedIssue>{{"github", "7", std::nullopt, std::nullopt}};
  fm.follows_from = "task-parent";
  return fm;
}

// The top-level keys of an object text as they stand.
std::vector<std::string> keys_in_order(const std::string& compact) {
  // Walks the text itself, because nlohmann::json sorts its keys and would hide the order in which
  // they were written.
  korvane::codec::JsonTextSource source(compact);
  korvane::codec::JsonTextSource::Cursor cursor;
  std::vector<std::string> keys;
  EXPECT_TRUE(source.enter(korvane::codec::kAcceptObject, "an object", cursor).has_value());
  for (;;) {
    auto key = source.next_key(cursor);
    // A read error and the end of the object both end the loop. A broken text thus gives a shorter
    // list, which the comparison with the expected keys reports.
    if (!key || !*key) break;
    keys.emplace_back(**key);
    // The colon and then the value must be consumed before the next key can be read. skip() passes
    // over the value whole, so keys of nested objects are not collected.
    EXPECT_TRUE(source.colon().has_value());
    EXPECT_TRUE(source.skip().has_value());
  }
  return keys;
}

// Unset type and priority are written as null, while an unset mode, size or ownership leaves no
// key. The phase is not set either and is written as 0.
TEST(TaskSummary, ListAndAbsentValues) {
  EXPECT_EQ(serialize_task_list({}), "[]");
  TaskSummary s;
  s.id = "t";
  s.title = "T";
  s.stage = "scope";
  s.status = "active";
  s.total_phases = 1;
  s.created_at = "c";
  s.updated_at = "u";
  std::string one;
  serialize_task_summary(one, s);
  EXPECT_EQ(one, R"({"id":"t","title":"T","stage":"scope","status":"active","type":null,"phase":0,"totalPhases":1,)"
                 R"("priority":null,"createdAt":"c","updatedAt":"u"})");
  // An empty list is a value and not an absence, so both keys now appear, each with `[]`.
  s.linked_issues = std::vector<LinkedIssue>{};
  s.followed_up_by = std::vector<std::string>{};
  s.current_stage_status = StageStatus::awaiting_approval;
  s.ownership = TaskOwnership::foreign;
  const TaskSummary list[] = {s, s};
  const std::string two = serialize_task_list(list);
  EXPECT_EQ(two.front(), '[');
  EXPECT_NE(two.find(R"("linkedIssues":[],)"), std::string::npos) << two;
  // The closing brace in the pattern makes ownership the last member, and the pattern as a whole
  // leaves no room for another key between these three.
  EXPECT_NE(two.find(R"("currentStageStatus":"awaiting_approval","followedUpBy":[],"ownership":"foreign"})"),
            std::string::npos)
      << two;
  // Parsing the result checks the separators and brackets of the list, which the searches above do
  // not cover.
  EXPECT_EQ(nlohmann::json::parse(two).size(), 2u);
}

// The title is the argument. Type, priority, mode, sourceId, linkedIssues and followsFrom come
// from the frontmatter; the timestamps, cancelledAt, revertedBacklogItemId, size and owner come
// from the state. Events and stages are set in kState but not carried into a summary.
TEST(TaskSummary, CopiedFromStateAndFrontmatter) {
  const TaskSummary s = task_summary_from(state(), frontmatter(), "Title");
  std::string text;
  serialize_task_summary(text, s);
  EXPECT_EQ(text,
            R"({"id":"task-a-01hx2k3m4n5p","title":"Title","stage":"review","status":"active","type":"bug",)"
            R"("phase":2,"totalPhases":3,"priority":"high","mode":"autonomous","createdAt":"2024-05-01T10:00:00Z",)"
            R"("updatedAt":"2024-05-02T10:00:00Z","linkedIssues":[{"system":"github","id":"7"}],)"
            R"("cancelledAt":"c","revertedBacklogItemId":"bli-x-1","sourceId":"1234","followsFrom":"task-parent",)"
            R"("sizePoints":5,"sizeBucket":"m","ownerBuilder":{"source":"github","login":"ana","displayName":"Ana"}})");
}

// The key order differs from the summary: phase and totalPhases follow the timestamps. Priority
// does not appear even as null, and events is written although it is empty.
TEST(TaskDetail, MinimalDetail) {
  TaskDetail d;
  d.id = "t";
  d.title = "T";
  d.stage = "scope";
  d.status = "active";
  d.total_phases = 1;
  d.created_at = "c";
  d.updated_at = "u";
  d.body = "# T\n";
  std::string text;
  serialize_task_view(text, d);
  EXPECT_EQ(text,
            R"({"id":"t","title":"T","stage":"scope","status":"active","type":null,"createdAt":"c","updatedAt":"u",)"
            R"("phase":0,"totalPhases":1,"body":"# T\n","events":[]})");
}

TEST(TaskDetail, FullDetailInTableOrderAndSortedAsValue) {
  StateJson s = state();
  TaskDetail d = task_detail_from(s, frontmatter(), "Title", "# Title\n");
  // Neither input carries this member or the next two, so they are set by hand to bring all the
  // keys listed below into the text.
  d.reverted_to_backlog = true;
  d.ownership = TaskOwnership::mine;
  d.followed_up_by = std::vector<std::string>{"task-b"};
  std::string text;
  serialize_task_view(text, d);
  // This order is the detail's own and not that of the state file: phase comes after the
  // timestamps, and revertedBacklogItemId stands near the end, behind revertedToBacklog.
  const std::vector<std::string> expected_order = {"id",
                                                   "title",
                                                   "stage",
                                                   "status",
                                                   "type",
                                                   "createdAt",
                                                   "updatedAt",
                                                   "phase",
                                                   "totalPhases",
                                                   "body",
                                                   "events",
                                                   "needsArchitecture",
                                                   "workflow",
                                                   "cancelledAt",
                                                   "stageApprovals",
                                                   "completedAt",
                                                   "stageContent",
                                                   "architectureIntel",
                                                   "linkedIssues",
                                                   "stages",
                                                   "loopBackHistory",
                                                   "followsFrom",
                                                   "followedUpBy",
                                                   "worktreePath",
                                                   "worktreeBaseBranch",
                                                   "reviewPayload",
                                                   "gatePolicies",
                                                   "stageModels",
                                                   "revertedToBacklog",
                                                   "revertedBacklogItemId",
                                                   "sourceId",
                                                   "sizePoints",
                                                   "sizeBucket",
                                                   "ownership",
                                                   "ownerBuilder"};
  EXPECT_EQ(keys_in_order(text), expected_order) << text;
  // State-file members the detail never carries, and summary-only keys.
  for (const char* absent :
       {"consolidatedAt", "worktreeBaseBranchOverride", "worktreeLastSyncedAt", "ownerDeviceId", "priority", "mode",
        "isLoopedBack", "currentStageStatus", "needsYouSince", "runningSince"}) {
    // The first six names have values in the inputs, so their absence comes from the view and not
    // from a gap in the data. The quotes make the search match whole names, and it covers nested
    // objects too.
    EXPECT_EQ(text.find(std::string("\"") + absent + "\""), std::string::npos) << absent;
  }
  // Free values keep their keys sorted; nested records keep their state-file forms.
  EXPECT_NE(text.find(R"("events":[{"timestamp":"2024-05-02T10:00:00Z","to":"review","type":"stage_advanced"}])"),
            std::string::npos);
  EXPECT_NE(text.find(R"("architectureIntel":{"a":[true],"z":1})"), std::string::npos);
  EXPECT_NE(text.find(R"("followsFrom":"task-parent")"), std::string::npos);  // the state has none
  EXPECT_NE(text.find(R"("stages":{"scope":{"status":"approved","revision":0}})"), std::string::npos) << text;

  const nlohmann::json value = task_to_json(d);
  // Equality of JSON objects ignores the order of keys, so this compares only names and values;
  // the order of the tree is checked below.
  EXPECT_EQ(value, nlohmann::json::parse(text));
  std::vector<std::string> sorted_keys;
  for (const auto& [key, item] : value.items()) sorted_keys.push_back(key);
  // nlohmann::json iterates an object by sorted key. That puts architectureIntel first and
  // worktreePath last, since `workt` sorts after `workf` and `worktreeP` after `worktreeB`.
  EXPECT_TRUE(std::is_sorted(sorted_keys.begin(), sorted_keys.end()));
  EXPECT_EQ(sorted_keys.front(), "architectureIntel");
  EXPECT_EQ(sorted_keys.back(), "worktreePath");

  // When both inputs name a parent task, the one from the state wins over the frontmatter's
  // `task-parent`.
  s.follows_from = "task-from-state";
  EXPECT_EQ(task_detail_from(s, frontmatter(), "T", "").follows_from, "task-from-state");
}

}  // namespace
