// The review store's JSON-lines ledgers on disk: lines that do not read are
// skipped with their physical line number, kept aside before a rewrite would
// drop them, and a file that is not UTF-8 fails every load and change.
#include "findings_fixture.h"

#include "base/codec/record.h"
#include "reviews/store/finding_lifecycle.h"

namespace korvane::reviews::testing {
namespace {

class FindingStoreFilesTest : public ReviewStoreFolderTest {};

TEST_F(FindingStoreFilesTest, UnreadableLinesAreSkippedByTheirLineAndKeptAsideBeforeARewrite) {
  const std::string first = codec::to_compact(finding("F1"));
  const std::string second = codec::to_compact(finding("F2"));
  // A record of a newer version (a status this one does not know) and broken JSON.
  std::string newer = second;
  newer.replace(newer.find("\"open\""), 6, "\"archived\"");
  newer.replace(newer.find("\"F2\""), 4, "\"F9\"");
  write("findings.jsonl", first + "\r\n\r\n" + "  {\"id\": \"torn" + "\r\n" + newer + "\n" + second + "  \n");

  const auto findings = stored_findings();
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].id, "F1");
  EXPECT_EQ(findings[1].id, "F2");
  const auto skipped = warnings("[reviews] skipping unparseable findings.jsonl line");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].target, "korvane_lib::reviews::store");
  EXPECT_EQ(skipped[0].field("line"), "3");  // the blank second line counts
  EXPECT_EQ(skipped[1].field("line"), "4");
  EXPECT_TRUE(skipped[1].field("error").has_value());
  EXPECT_EQ(text("findings.jsonl.unparsed"), "(none)") << "reading alone keeps nothing aside";

  // A change rewrites the file from what it read; the two lines it could not read go aside first.
  auto moved = apply_finding_transition(root(), "F1", records::FindingStatus::task_created, std::nullopt, "me");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(text("findings.jsonl.unparsed"), "{\"id\": \"torn\n" + newer + "\n");
  EXPECT_EQ(stored_findings().size(), 2u);
  EXPECT_EQ(text("findings.jsonl").find("archived"), std::string::npos);

  // The next rewrite has nothing to keep aside and appends nothing more.
  ASSERT_TRUE(apply_finding_transition(root(), "F1", records::FindingStatus::open, std::nullopt, std::nullopt));
  EXPECT_EQ(text("findings.jsonl.unparsed"), "{\"id\": \"torn\n" + newer + "\n");

  // One that meets a new unreadable line adds it to those kept before.
  write("findings.jsonl", text("findings.jsonl") + "{\"id\": \"torn again\n");
  ASSERT_TRUE(apply_finding_transition(root(), "F1", records::FindingStatus::task_created, std::nullopt, "me"));
  EXPECT_EQ(text("findings.jsonl.unparsed"), "{\"id\": \"torn\n" + newer + "\n{\"id\": \"torn again\n");

  // Runs are kept aside the same way, in a file of their own.
  write("reviews.jsonl", "not a run\n");
  store_runs({run("RUN-1", records::ScopeFreeform{"all"}, {"security"})});
  EXPECT_EQ(text("reviews.jsonl.unparsed"), "not a run\n");
  EXPECT_EQ(stored_runs().size(), 1u);
}

// Builders on two versions share the ledgers: what the newer one wrote outlives the older
// one's rewrites, where it stood among the fields.
TEST_F(FindingStoreFilesTest, ANewerVersionsMembersKeepTheirPlacesThroughRewritesOfEveryRecord) {
  // Before a record's first field, between two of its fields and inside a nested record.
  const auto with_newer = [](std::string line) {
    line.insert(line.find(R"(",)") + 1, R"(,"triage":{"z":"first","a":[1,{"y":null}]})");  // after the id
    if (const auto at = line.find(R"("line":)"); at != std::string::npos) line.insert(at, R"("column":4,)");
    return line.insert(1, R"("severityScore":7.5,)");
  };
  // This version's own line of what was read back, the newer members set aside.
  const auto own_line = [](records::Finding read) {
    read.unknown = {};
    read.locator.unknown = {};
    return codec::to_compact(read);
  };
  write("findings.jsonl",
        with_newer(codec::to_compact(finding("F1"))) + "\n" + codec::to_compact(finding("F2")) + "\n");
  ASSERT_TRUE(apply_finding_transition(root(), "F2", records::FindingStatus::task_created, std::nullopt, "me"));
  EXPECT_EQ(text("findings.jsonl").substr(0, text("findings.jsonl").find('\n')),
            with_newer(codec::to_compact(finding("F1"))));
  ASSERT_TRUE(apply_finding_transition(root(), "F1", records::FindingStatus::task_created, std::nullopt, "me"));
  const auto findings = stored_findings();
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].status, records::FindingStatus::task_created);
  EXPECT_EQ(text("findings.jsonl"), with_newer(own_line(findings[0])) + "\n" + own_line(findings[1]) + "\n");
  EXPECT_EQ(text("findings.jsonl.unparsed"), "(none)");

  const std::string newer_run =
      with_newer(codec::to_compact(run("RUN-1", records::ScopeFreeform{"all"}, {"security"})));
  write("reviews.jsonl", newer_run + "\n");
  auto runs = load_reviews(root());
  ASSERT_TRUE(runs) << runs.error();
  ASSERT_TRUE(save_reviews(root(), *runs));
  EXPECT_EQ(text("reviews.jsonl"), newer_run + "\n");
}

TEST_F(FindingStoreFilesTest, TextThatIsNotUtf8FailsLoadsAndChangesAndIsLeftAlone) {
  const std::string bad = codec::to_compact(finding("F1")) + "\n\xff\xfe\n";
  write("findings.jsonl", bad);
  auto loaded = load_findings(root());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Failed to read findings.jsonl: stream did not contain valid UTF-8");
  auto moved = apply_finding_transition(root(), "F1", records::FindingStatus::task_created, std::nullopt, std::nullopt);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), loaded.error());
  EXPECT_EQ(text("findings.jsonl"), bad);
  EXPECT_EQ(text("findings.jsonl.unparsed"), "(none)");
}

TEST_F(FindingStoreFilesTest, AnEmptyListIsAnEmptyFileAndOneRecordOneLine) {
  EXPECT_TRUE(stored_findings().empty()) << "no folder yet";
  store_findings({});
  EXPECT_EQ(text("findings.jsonl"), "");
  store_findings({finding("F1")});
  EXPECT_EQ(text("findings.jsonl"), codec::to_compact(finding("F1")) + "\n");
  // Only the store's own files are left: no temporary file beside them.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(store())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"findings.jsonl"});
}

}  // namespace
}  // namespace korvane::reviews::testing
