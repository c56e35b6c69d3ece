// A lens agent's findings and re-validations as it reports them: identity by
// fingerprint, suppression of what a person resolved, and locations held
// against the commit the run is pinned to.
#include <regex>

#include "review_fixture.h"
#include "reviews/store/finding_ledger.h"

namespace korvane::mcp::testing {
namespace {

// Reports findings and re-validations over a live MCP connection, then reads the stored findings
// back to see what each call changed. A test stores its review runs first, because a finding is
// accepted only under a run that exists. Runs stored without a commit skip the location check, so
// most tests can name source files that were never written. Sessions start with the server's own
// token; the tests about separate lenses switch to tokens bound to one run and lens. Refusals are
// checked by comparing the stored text before and after.
class FindingsTest : public ReviewStoreTest {
 protected:
  void SetUp() override {
    ReviewStoreTest::SetUp();
    // The handlers across several runs; a lens agent's own token is held to its run and lens.
    connect_as_orchestrator();
  }
  // The uneven spacing and capitals in the assertion are deliberate, since the fingerprint must
  // ignore them. Two reports with the same file therefore count as one finding unless the test
  // changes the lens or the assertion.
  static json report(std::string file, int line, std::string excerpt, std::string severity = "high") {
    return {{"review_id", "rev-1"},
            {"lens", "security"},
            {"severity", severity},
            {"confidence", "medium"},
            {"locator", {{"file", file}, {"line", line}, {"symbol", "login"}, {"excerpt", excerpt}}},
            {"assertion", "The  password is LOGGED in clear"},
            {"rationale", "Logs leave the machine."}};
  }
  // The id and fingerprint quoted by a "Finding recorded" answer.
  static std::pair<std::string, std::string> quoted_ids(const std::string& text) {
    std::smatch match;
    static const std::regex ids("id ([0-9A-Z]+), fingerprint ([0-9a-f]{64})");
    // Text that does not match gives two empty strings, so a refused report shows up as an empty
    // id.
    if (!std::regex_search(text, match, ids)) return {};
    return {match[1], match[2]};
  }
};

TEST_F(FindingsTest, ARepeatedReportRefreshesTheOneFindingOfItsFingerprint) {
  store_runs({run("rev-1", {"security"})});
  const ToolAnswer first = call("korvane_report_finding", report("src/auth.cpp", 3, "log(password)"));
  ASSERT_FALSE(first.is_error) << first.text;
  const auto [id, fingerprint] = quoted_ids(first.text);
  EXPECT_EQ(first.text, "Finding recorded (status Open, id " + id + ", fingerprint " + fingerprint + ").");
  // The expected value is built from the lower-cased assertion with single spaces. Lens, file,
  // symbol and assertion make up the identity; line, severity and excerpt do not.
  EXPECT_EQ(fingerprint,
            reviews::finding_fingerprint("security", "src/auth.cpp", "login", "the password is logged in clear"));

  // Other line, severity and excerpt, the path given inside the project: the same finding.
  json again = report((project_.path() / "src/auth.cpp").string(), 9, "other excerpt", "low");
  again["assertion"] = "the password is logged   in clear";
  // Comparing with the whole first answer also proves that the id is unchanged.
  EXPECT_EQ(call("korvane_report_finding", again), first);
  const auto findings = stored_findings();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].locator.file, "src/auth.cpp");
  // The newer report replaces the line, the severity and the wording. The assertion is stored as
  // written; the normalised form serves the fingerprint alone.
  EXPECT_EQ(findings[0].locator.line, 9u);
  EXPECT_EQ(findings[0].severity, records::Severity::low);
  EXPECT_EQ(findings[0].assertion, "the password is logged   in clear");
  EXPECT_EQ(findings[0].status, records::FindingStatus::open);
}

TEST_F(FindingsTest, WhatAPersonResolvedStaysResolvedAndShippedIsNotReopened) {
  store_runs({run("rev-1", {"security"})});
  struct Case {
    records::FindingStatus status;
    std::string answer_start;
  };
  // Dismissed and WontFix suppress the report. Shipped does not: the report is recorded in the
  // usual words, but the status is still left as it was.
  const std::vector<Case> cases = {
      {records::FindingStatus::dismissed,
       "This finding is SUPPRESSED: it matches an existing record a person already resolved (status Dismissed). It "
       "was NOT reopened — its last-seen time was refreshed but the status stands, so do not re-report it. (id "},
      {records::FindingStatus::wont_fix,
       "This finding is SUPPRESSED: it matches an existing record a person already "
       "resolved (status WontFix)."},
      {records::FindingStatus::shipped, "Finding recorded (status Shipped, id "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(records::finding_status_label(c.status)));
    // Every case reports the same fingerprint, so the finding of the case before, with its
    // resolved status, has to go first. Removing a file that does not exist yet is no error.
    std::filesystem::remove(reviews::reviews_folder(project_.path()) / "findings.jsonl");
    ASSERT_FALSE(call("korvane_report_finding", report("src/auth.cpp", 3, "x")).is_error);
    auto findings = stored_findings();
    findings[0].status = c.status;
    // A time far in the past makes the refresh visible even when both reports fall within the same
    // second.
    findings[0].last_seen_at = "2020-01-01T00:00:00Z";
    ASSERT_TRUE(reviews::save_findings(project_.path(), findings));

    // The line and excerpt differ from the first report, yet the finding is still matched to the
    // resolved one.
    const ToolAnswer answer = call("korvane_report_finding", report("src/auth.cpp", 4, "y"));
    EXPECT_FALSE(answer.is_error);
    EXPECT_TRUE(answer.text.starts_with(c.answer_start)) << answer.text;
    const auto after = stored_findings();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].status, c.status);
    EXPECT_NE(after[0].last_seen_at, "2020-01-01T00:00:00Z");
  }
}

TEST_F(FindingsTest, BadReportsAreRefusedAndWriteNothing) {
  store_runs({run("rev-1", {"security"})});
  // Taking one field out of an otherwise valid report makes the missing field the sole reason for
  // the refusal.
  json no_rationale = report("a.cpp", 1, "x");
  no_rationale.erase("rationale");
  struct Case {
    json arguments;
    std::string answer;
  };
  // The last case passes a bare string where an object of arguments belongs, and it too must come
  // back as a tool error.
  const std::vector<Case> cases = {
      {report("a.cpp", 1, "x", "severe"),
       "Invalid finding report: unknown variant `severe`, expected one of `critical`, `high`, `medium`, `low`"},
      {no_rationale, "Invalid finding report: missing field `rationale`"},
      {"report", "Invalid finding report: invalid type: string \"report\", expected struct ReportFindingArgs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call("korvane_report_finding", c.arguments), error(c.answer));
  }
  // Still "(none)" after three refusals, so nothing was stored along the way.
  EXPECT_EQ(findings_text(), "(none)");
}

TEST_F(FindingsTest, LocationsAreHeldAgainstThePinnedCommit) {
  init_repository();
  // One byte over 2 MiB, that is 2097153 bytes. The file is in the commit but is answered as if it
  // did not exist there, and so is latin1.txt, whose lone E9 byte is not valid UTF-8.
  std::string big(2 * 1024 * 1024 + 1, 'x');
  const std::string pinned = commit({{"src/auth.cpp", "int login() {\n  log(password);\n  return 0;\n}\n"},
                                     {"big.txt", big},
                                     {"latin1.txt", "caf\xE9\n"}});
  // The builder's live tree moves on after the pin.
  support::write_text(project_.path() / "src/auth.cpp", "int login() {\n  audit(password_hash);\n}\n");
  // The last pin has the shape of a commit id but names no commit in this repository, while
  // "not-a-commit" lacks even the shape.
  store_runs({run("rev-1", {"security"}, pinned), run("rev-unpinned", {"security"}),
              run("rev-bogus", {"security"}, "not-a-commit"), run("rev-absent", {"security"}, std::string(40, 'a'))});
  const std::string at = pinned.substr(0, 7);
  const auto missing = [&](const std::string& file) {
    return "Finding rejected: `" + file + "` does not exist at " + at +
           ", the commit this review run is pinned to. "
           "Every finding must anchor to code in the reviewed checkout. Re-read the file from your working directory "
           "and report against a path that exists there, or drop the finding — do not report on code outside the "
           "checkout.";
  };
  // The committed file has four lines, so 1 to 4 are valid and both 0 and 5 must be refused.
  const auto beyond = [&](int line) {
    return "Finding rejected: `src/auth.cpp` has 4 lines at " + at +
           ", the commit this review run is pinned to, so "
           "line " +
           std::to_string(line) +
           " does not exist there. Re-read the file from your working directory and "
           "anchor the finding to a line that exists at that commit.";
  };

  struct Case {
    std::string review_id;
    json locator;
    std::optional<std::string> rejection;
  };
  const auto locator = [](std::string file, int line, std::string excerpt) {
    return json{{"file", file}, {"line", line}, {"excerpt", excerpt}};
  };
  const std::vector<Case> cases = {
      {"rev-1", locator("src/auth.cpp", 2, "  log(password);"), std::nullopt},
      {"rev-1", locator("src\\auth.cpp", 2, "short\n   log(password);   \nmore"), std::nullopt},
      {"rev-1", locator((project_.path() / ".korvane-worktrees/.review-base/src/auth.cpp").string(), 4, "}"),
       std::nullopt},
      {"rev-1", locator("src/auth.cpp", 2, "audit(password_hash);"),
       "Finding rejected: the excerpt you recorded appears nowhere in `src/auth.cpp` at " + at +
           ", the commit this review run is pinned to (looked for `audit(password_hash);`). The code you read is not "
           "the code this run reviews — it is most likely another worktree or the builder's live tree. Re-read the "
           "file from your working directory and re-report with an excerpt copied from it, or drop the finding."},
      {"rev-1", locator("src/auth.cpp", 5, "log(password);"), beyond(5)},
      {"rev-1", locator("src/auth.cpp", 0, "log(password);"), beyond(0)},
      {"rev-1", locator("src/new.cpp", 1, "anything"), missing("src/new.cpp")},
      {"rev-1", locator("big.txt", 1, "xxxxxxxxxx"), missing("big.txt")},
      {"rev-1", locator("latin1.txt", 1, "caf"), missing("latin1.txt")},
      // A finding is stored only under a run that exists.
      {"rev-none", locator("src/new.cpp", 99, "anything at all"), "Review not found: rev-none"},
      // Not checked: no pin, a pin that is no commit id, a commit not present here.
      {"rev-unpinned", locator("src/new.cpp", 99, "anything at all"), std::nullopt},
      {"rev-bogus", locator("src/new.cpp", 99, "anything at all"), std::nullopt},
      {"rev-absent", locator("src/new.cpp", 99, "anything at all"), std::nullopt},
  };
  int assertion = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.review_id + " " + c.locator.dump());
    json arguments = report("", 1, "");
    arguments["review_id"] = c.review_id;
    arguments["locator"] = c.locator;
    // A numbered claim gives each case its own fingerprint. Otherwise the last three cases, which
    // share one locator, would merge into a single finding and the count below would be wrong.
    arguments["assertion"] = "claim " + std::to_string(++assertion);
    const std::string before = findings_text();
    const ToolAnswer answer = call("korvane_report_finding", arguments);
    if (c.rejection) {
      EXPECT_EQ(answer, error(*c.rejection));
      // A refusal must leave the stored text exactly as it was, including the findings accepted by
      // earlier cases.
      EXPECT_EQ(findings_text(), before);
    } else {
      EXPECT_TRUE(answer.text.starts_with("Finding recorded (status Open, id ")) << answer.text;
    }
  }
  const auto findings = stored_findings();
  // Three accepted under rev-1 and one under each of the three runs whose pin cannot be checked.
  ASSERT_EQ(findings.size(), 6u);
  // The second and third findings came in with a backslash path and a worktree path, and both are
  // stored in the plain project form.
  EXPECT_EQ(findings[1].locator.file, "src/auth.cpp");
  EXPECT_EQ(findings[2].locator.file, "src/auth.cpp");
}

TEST_F(FindingsTest, ReValidationsStampTheFindingAndNeverChangeItsStatus) {
  store_runs({run("rev-1", {"security"}), run("rev-2", {"security"}), run("rev-3", {"security"})});
  const auto [id, fingerprint] = quoted_ids(call("korvane_report_finding", report("a.cpp", 1, "x")).text);
  auto findings = stored_findings();
  // An old last-seen time lets the test tell a verdict that refreshes it from one that does not.
  findings[0].last_seen_at = "2020-01-01T00:00:00Z";
  ASSERT_TRUE(reviews::save_findings(project_.path(), findings));

  EXPECT_EQ(call("korvane_report_validation_outcome",
                 {{"review_id", "rev-2"}, {"finding_id", id}, {"outcome", "not_reproduced"}, {"note", "fixed"}}),
            ok("Re-validation recorded for finding " + id +
               " (outcome NotReproduced). Lifecycle status is unchanged "
               "(Open)."));
  auto after = stored_findings()[0];
  EXPECT_EQ(after.status, records::FindingStatus::open);
  // A finding that was not reproduced was not seen again, so its last-seen time stays in the past.
  EXPECT_EQ(after.last_seen_at, "2020-01-01T00:00:00Z");
  ASSERT_TRUE(after.last_validation);
  // The expected record borrows the finding's own validation time, so this also checks that the
  // two times agree.
  EXPECT_EQ(*after.last_validation,
            (records::ValidationRecord{*after.last_validated_at, records::ValidationOutcome::not_reproduced, "rev-2",
                                       "fixed"}));

  EXPECT_EQ(
      call("korvane_report_validation_outcome", {{"review_id", "rev-3"}, {"finding_id", id}, {"outcome", "confirmed"}}),
      ok("Re-validation recorded for finding " + id +
         " (outcome Confirmed). Lifecycle status is unchanged "
         "(Open)."));
  after = stored_findings()[0];
  // A confirmation counts as a sighting and moves the last-seen time to the moment of validation.
  EXPECT_EQ(after.last_seen_at, *after.last_validated_at);
  // The second verdict came without a note, and the earlier "fixed" must not linger: the record is
  // replaced, not merged.
  EXPECT_FALSE(after.last_validation->note);

  // An unknown finding and an unknown outcome must both leave the last good verdict in place.
  const std::string before = findings_text();
  EXPECT_EQ(call("korvane_report_validation_outcome",
                 {{"review_id", "rev-3"}, {"finding_id", "nope"}, {"outcome", "confirmed"}}),
            error("Finding not found: nope"));
  EXPECT_EQ(
      call("korvane_report_validation_outcome", {{"review_id", "rev-3"}, {"finding_id", id}, {"outcome", "maybe"}}),
      error("Invalid validation outcome report: unknown variant `maybe`, expected `confirmed` or "
            "`not_reproduced`"));
  EXPECT_EQ(findings_text(), before);
}

// Two lenses of one run, each re-checking the findings an earlier run left:
// each may stamp only its own lens's findings, so neither can overwrite the
// other's verdict.
TEST_F(FindingsTest, ALensAgentValidatesOnlyItsOwnLensesFindings) {
  // The findings are reported under rev-1 and validated from rev-2, so a match on the lens has to
  // be enough across runs.
  store_runs({run("rev-1", {"security", "performance"}), run("rev-2", {"security", "performance"})});
  // Changing the lens makes this a separate finding; its own assertion keeps the two easy to tell
  // apart.
  json slow = report("a.cpp", 2, "loop()");
  slow["lens"] = "performance";
  slow["assertion"] = "The loop is quadratic";
  const auto security_finding = quoted_ids(call("korvane_report_finding", report("a.cpp", 1, "x")).text).first;
  const auto performance_finding = quoted_ids(call("korvane_report_finding", slow).text).first;
  ASSERT_FALSE(security_finding.empty());
  ASSERT_FALSE(performance_finding.empty());
  // The role text is built before the lens is moved into the binding, as the moved-from string
  // could no longer be relied on.
  auto lens_agent = [](std::string lens) {
    agent_tokens::AgentBinding binding{std::nullopt, "review-run", "review-" + lens};
    binding.review_id = "rev-2";
    binding.lens = std::move(lens);
    return binding;
  };
  auto validate = [&](const std::string& finding, const char* outcome) {
    return call("korvane_report_validation_outcome",
                {{"review_id", "rev-2"}, {"finding_id", finding}, {"outcome", outcome}});
  };

  // Each connect_bound replaces the session and the token, so the calls after it are made as that
  // lens agent.
  connect_bound(lens_agent("security"));
  EXPECT_FALSE(validate(security_finding, "confirmed").is_error);
  connect_bound(lens_agent("performance"));
  EXPECT_FALSE(validate(performance_finding, "not_reproduced").is_error);
  // Taken once both lenses have given their verdicts; the two refused attempts below must not
  // alter it.
  const std::string before = findings_text();
  EXPECT_EQ(validate(security_finding, "not_reproduced"),
            error("Owner access denied: this agent session owns review lens 'performance' and may not validate "
                  "finding '" +
                  security_finding + "' of review lens 'security'."));
  connect_bound(lens_agent("security"));
  EXPECT_TRUE(validate(performance_finding, "confirmed").is_error);
  EXPECT_EQ(findings_text(), before);
  // Security confirmed and performance did not reproduce, so a verdict that crossed over to the
  // other lens would show as the wrong outcome.
  for (const auto& finding : stored_findings()) {
    ASSERT_TRUE(finding.last_validation) << finding.id;
    EXPECT_EQ(finding.last_validation->outcome, finding.lens == "security"
                                                    ? records::ValidationOutcome::confirmed
                                                    : records::ValidationOutcome::not_reproduced);
  }
}

TEST_F(FindingsTest, LensesReportingAtOnceLoseNoFinding) {
  store_runs({run("rev-1", {"security", "performance", "architecture", "refactor"})});
  constexpr int kPerLens = 10;
  std::vector<std::thread> lenses;
  for (std::string lens : {"security", "performance", "architecture", "refactor"}) {
    // The lens is captured by value because the thread may outlive the loop variable.
    lenses.emplace_back([this, lens] {
      agent_tokens::AgentBinding binding{std::nullopt, "review-run", "review-" + lens};
      binding.review_id = "rev-1";
      binding.lens = lens;
      // Every thread has its own token and stream. The fixture's call() shares one client and one
      // request counter, so threads using it could take each other's answers.
      auto token = server_->agent_tokens()->issue(std::move(binding));
      // A failed assertion here leaves this thread's function only; the test goes on to the join
      // and the counts.
      ASSERT_TRUE(token);
      const std::string bearer = "Bearer " + *token;
      SseClient client(server_->port(), "role=agent&stage=review-run", bearer);
      for (int i = 0; i < kPerLens; ++i) {
        json arguments = report("a.cpp", 1, "x");
        arguments["lens"] = lens;
        // The ten claims read the same for every lens. They stay 40 separate findings because the
        // lens is part of the fingerprint.
        arguments["assertion"] = "claim " + std::to_string(i);
        const json request = {{"jsonrpc", "2.0"},
                              {"id", i},
                              {"method", "tools/call"},
                              {"params", {{"name", "korvane_report_finding"}, {"arguments", arguments}}}};
        ASSERT_EQ(post_message(server_->port(), client.session_id(), request.dump(), bearer).status, 202);
        // Status 202 says no more than that the post was accepted; the result comes on the stream.
        // Waiting for it keeps one report in flight per lens, while the four lenses still overlap.
        auto answer = client.next_message();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(json::parse(*answer)["result"].value("isError", false)) << *answer;
      }
    });
  }
  // The stored text is read after every thread has ended, so no write can still be under way.
  for (auto& lens : lenses) lens.join();
  const std::string text = findings_text();
  EXPECT_EQ(codec::records_from_json_lines<records::Finding>(text).size(), 4u * kPerLens);
  // With 40 records there must be 40 line ends, so a record joined to its neighbour or an extra
  // blank line would show.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 * kPerLens);
}

}  // namespace
}  // namespace korvane::mcp::testing
