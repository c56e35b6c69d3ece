// The consent decision table and the consent commands against a temporary HOME.
#include "agents/mcp_consent/mcp_consent.h"

#include <nlohmann/json.hpp>

#include "home_fixture.h"
#include "agents/mcp_consent/claude_user_settings.h"

namespace korvane::mcp_consent {
namespace {

using Status = McpConsentStatus;

constexpr const char* kWithRule = R"j({"permissions":{"allow":["Bash(ls:*)","mcp__korvane"]}})j";
constexpr const char* kWithWildcard = R"({"permissions":{"allow":["mcp__korvane__*"]}})";
constexpr const char* kWithoutRule = R"j({"permissions":{"allow":["Bash(ls:*)"]}})j";
// The text stops where a value is due, so parsing fails at the end of input. The table below also
// uses this pointer to recognise the rows with unreadable settings.
constexpr const char* kBroken = R"({"permissions":)";

using McpConsentTest = HomeFixture;

TEST(McpConsentRecord, ReadsAndWritesTheFileForms) {
  // The empty revoked_at has to vanish from the written text rather than appear as null.
  const McpConsent granted{Status::granted, "2026-07-29T10:15:00.125+00:00", std::nullopt};
  EXPECT_EQ(serialize_mcp_consent(granted),
            "{\n  \"status\": \"granted\",\n  \"grantedAt\": \"2026-07-29T10:15:00.125+00:00\"\n}");
  EXPECT_EQ(parse_mcp_consent(serialize_mcp_consent(granted)), granted);
  // A null timestamp and an unknown member are both accepted on reading and dropped on writing, so
  // only the status comes back out.
  auto declined = parse_mcp_consent(R"({"status":"declined","revokedAt":null,"extra":[1,{"a":2}]})");
  ASSERT_TRUE(declined);
  EXPECT_EQ(serialize_mcp_consent(*declined), "{\n  \"status\": \"declined\"\n}");

  // Status words match exactly: a capital letter or an underscore in place of the hyphen is an
  // unknown variant, and a repeated field is refused instead of the last one winning.
  const std::pair<const char*, const char*> bad[] = {
      {"{}", "missing field `status`"},
      {R"({"status":"granted","status":"granted"})", "duplicate field `status`"},
      {R"({"status":"Granted"})",
       "unknown variant `Granted`, expected one of `not-asked`, `granted`, `declined`, `revoked`"},
      {R"({"status":"not_asked"})",
       "unknown variant `not_asked`, expected one of `not-asked`, `granted`, `declined`, `revoked`"},
      {R"("granted")", "invalid type: string \"granted\", expected struct McpConsent"},
  };
  for (const auto& [text, message] : bad) {
    auto parsed = parse_mcp_consent(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, message);
  }
  // Anything after the first complete value makes the record invalid.
  EXPECT_FALSE(parse_mcp_consent(R"({"status":"granted"} {})"));
  // The report is one compact line with camelCase names, unlike the indented consent record.
  EXPECT_EQ(serialize_mcp_consent_status_report({Status::granted, true, true, true}),
            R"({"status":"granted","claudeCodeDetected":true,"wildcardPresent":true,"settingsWritable":true})");
}

TEST_F(McpConsentTest, EvaluationFollowsTheDecisionTable) {
  struct Row {
    const char* name;
    const char* consent;   // file text, none when null
    const char* settings;  // file text, none when null
    Status reported;
    // Follows the "mcp__korvane" rule as it stands after the evaluation, so it equals rule_after
    // in each row. A lone "mcp__korvane__*" under a revoked consent therefore gives false.
    bool wildcard_present;
    // False just in the rows whose settings file does not parse.
    bool settings_writable;
    Status stored;    // the consent file's status afterwards
    bool rule_after;  // "mcp__korvane" allowed afterwards
  };
  // A granted consent puts a missing rule back. With no valid consent record, a rule or wildcard
  // found in the settings counts as a grant and is stored as one. Declined and revoked are never
  // overturned by what the settings hold, and their settings stay as they are.
  const Row rows[] = {
      {"granted, settings unreadable", R"({"status":"granted"})", kBroken, Status::granted, false, false,
       Status::granted, false},
      {"granted, rule removed by hand", R"({"status":"granted"})", kWithoutRule, Status::granted, true, true,
       Status::granted, true},
      {"granted, rule present", R"({"status":"granted"})", kWithRule, Status::granted, true, true, Status::granted,
       true},
      {"granted, no settings file", R"({"status":"granted"})", nullptr, Status::granted, true, true, Status::granted,
       true},
      {"not asked, rule present", nullptr, kWithRule, Status::granted, true, true, Status::granted, true},
      {"not asked, wildcard only", nullptr, kWithWildcard, Status::granted, true, true, Status::granted, true},
      {"not asked, no rule", nullptr, kWithoutRule, Status::not_asked, false, true, Status::not_asked, false},
      {"not asked, no settings file", nullptr, nullptr, Status::not_asked, false, true, Status::not_asked, false},
      {"not asked, settings unreadable", nullptr, kBroken, Status::not_asked, false, false, Status::not_asked, false},
      {"invalid consent file, rule present", "{\"status\":", kWithRule, Status::granted, true, true, Status::granted,
       true},
      {"declined, rule present", R"({"status":"declined"})", kWithRule, Status::declined, true, true, Status::declined,
       true},
      {"declined, unreadable", R"({"status":"declined"})", kBroken, Status::declined, false, false, Status::declined,
       false},
      {"revoked, no rule", R"({"status":"revoked"})", kWithoutRule, Status::revoked, false, true, Status::revoked,
       false},
      {"revoked, wildcard only", R"({"status":"revoked"})", kWithWildcard, Status::revoked, false, true,
       Status::revoked, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The evaluation can write both files, so each row starts with neither folder; otherwise a
    // stored grant would decide the next row.
    std::filesystem::remove_all(home_ / ".korvane");
    std::filesystem::remove_all(home_ / ".claude");
    put(consent(), row.consent);
    put(settings(), row.settings);
    const McpConsentReport report = evaluate_mcp_consent(home_, true);
    // The second member repeats the detection flag passed in above, which is true for the whole
    // table.
    EXPECT_EQ(report, (McpConsentReport{row.reported, true, row.wildcard_present, row.settings_writable}));
    EXPECT_EQ(load_mcp_consent(home_).status, row.stored);
    // This compares pointers, not text: the unreadable rows hold kBroken itself. For them a rule
    // lookup would only give an error, so the check is that the bytes are unchanged.
    if (row.settings == kBroken) {
      EXPECT_EQ(read(settings()), kBroken);
    } else {
      EXPECT_EQ(mcp_allow_rule_present(home_, "mcp__korvane").value_or(false), row.rule_after);
    }
  }
}

// One start over the builder's own rules: ours is added, none of theirs goes.
TEST_F(McpConsentTest, AnAutomaticGrantRecordsTheMomentAndKeepsTheBuildersRules) {
  put(settings(), R"j({"permissions":{"allow":["Bash(ls:*)","mcp__korvane__*","mcp__korvane__korvane_remember"]}})j");
  // The grant is made although the detection argument is false, so adopting existing rules does
  // not wait for Claude Code to be detected.
  ASSERT_EQ(evaluate_mcp_consent(home_, false).status, Status::granted);
  const McpConsent stored = load_mcp_consent(home_);
  ASSERT_TRUE(stored.granted_at);
  EXPECT_TRUE(stored.granted_at->ends_with("+00:00"));
  EXPECT_FALSE(stored.revoked_at);
  EXPECT_EQ(nlohmann::json::parse(*read(settings()))["permissions"]["allow"],
            (nlohmann::json{"Bash(ls:*)", "mcp__korvane__*", "mcp__korvane__korvane_remember", "mcp__korvane"}));
  EXPECT_EQ(file_mode(consent()), 0600u);
}

TEST_F(McpConsentTest, GrantRevokeAndDeclineWriteTheirShapesAndTrackAfterSaving) {
  std::vector<std::pair<std::string, nlohmann::json>> tracked;
  // The event name arrives as a view and is copied into a string, because the list is compared
  // long after the call has returned.
  const TrackEvent track = [&](std::string_view event, const nlohmann::json& properties) {
    tracked.emplace_back(std::string(event), properties);
  };
  put(settings(), R"({"theme":"dark"})");

  const mode_t saved_umask = ::umask(0);  // the file's own mode, not the umask, keeps it private
  ASSERT_TRUE(grant_mcp_consent(track));
  ::umask(saved_umask);
  EXPECT_EQ(file_mode(consent()), 0600u);
  EXPECT_EQ(file_mode(home_ / ".korvane"), 0700u);
  const std::string granted = *read(consent());
  EXPECT_TRUE(granted.starts_with("{\n  \"status\": \"granted\",\n  \"grantedAt\": \"")) << granted;
  EXPECT_TRUE(granted.ends_with("\"\n}")) << granted;
  // Three line breaks make four lines: the two braces, the status and grantedAt. There is no
  // revokedAt and no newline at the end.
  EXPECT_EQ(std::count(granted.begin(), granted.end(), '\n'), 3);
  const auto after_grant = nlohmann::json::parse(*read(settings()));
  // A grant changes two things in the settings, the allow rule and the prompt flag, and leaves the
  // theme alone.
  EXPECT_EQ(after_grant, (nlohmann::json{{"permissions", {{"allow", {"mcp__korvane"}}}},
                                         {"skipDangerousModePermissionPrompt", true},
                                         {"theme", "dark"}}));

  ASSERT_TRUE(revoke_mcp_consent(track));
  const McpConsent revoked = load_mcp_consent(home_);
  EXPECT_EQ(revoked.status, Status::revoked);
  // A revoke replaces the grant's timestamp with its own; the record does not keep both.
  EXPECT_FALSE(revoked.granted_at);
  EXPECT_TRUE(revoked.revoked_at);
  // Only the rule is undone, together with the permissions member it had filled. The prompt flag
  // set by the grant stays.
  EXPECT_EQ(nlohmann::json::parse(*read(settings())),
            (nlohmann::json{{"skipDangerousModePermissionPrompt", true}, {"theme", "dark"}}));

  const std::string settings_before = *read(settings());
  // Without the old record, decline has to create the file itself, so the mode checked below is
  // the one it chooses. The settings are compared byte for byte because decline must not rewrite
  // them.
  std::filesystem::remove(consent());
  ASSERT_TRUE(decline_mcp_consent(track));
  EXPECT_EQ(read(consent()), "{\n  \"status\": \"declined\"\n}");
  EXPECT_EQ(file_mode(consent()), 0600u);
  EXPECT_EQ(read(settings()), settings_before);

  const nlohmann::json surface{{"surface", "mcp"}};
  // The vector comparison fixes the order and the number: one event for each command that
  // succeeded.
  EXPECT_EQ(tracked, (std::vector<std::pair<std::string, nlohmann::json>>{{"mcp.consent_granted", surface},
                                                                          {"mcp.consent_revoked", surface},
                                                                          {"mcp.consent_declined", surface}}));
  EXPECT_FALSE(std::filesystem::exists(consent().string() + ".tmp"));
}

TEST_F(McpConsentTest, AGrantOverBrokenSettingsFailsAndRecordsNothing) {
  put(settings(), kBroken);
  int tracked = 0;
  // The settings come first: when they cannot be changed, no consent is stored and no event is
  // sent, so a record never claims a grant that has no rule behind it.
  auto granted = grant_mcp_consent([&](std::string_view, const nlohmann::json&) { ++tracked; });
  ASSERT_FALSE(granted);
  EXPECT_TRUE(granted.error().starts_with("Failed to parse settings.json: EOF while parsing a value"))
      << granted.error();
  EXPECT_FALSE(std::filesystem::exists(consent()));
  EXPECT_EQ(tracked, 0);

  put(settings(), R"({"permissions":{"allow":"mcp__korvane"}})");
  granted = grant_mcp_consent({});
  ASSERT_FALSE(granted);
  // The message is the one add_mcp_allow_rule gives for this shape, passed on unchanged.
  EXPECT_EQ(granted.error(), "permissions.allow is not an array");
}

TEST_F(McpConsentTest, ASaveThatCannotCreateTheFolderSaysWhere) {
  // A plain file takes the name of the folder, so creating the folder must fail whatever rights
  // the test runs with.
  put(home_ / ".korvane", "a file in the way");
  auto saved = save_mcp_consent(home_, {Status::declined, std::nullopt, std::nullopt});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to create " + (home_ / ".korvane").string() + ": ")) << saved.error();
}

TEST_F(McpConsentTest, TheStatusQueryUsesHomeAndThePath) {
  put(settings(), kWithRule);
  // No home is passed, so the query finds the files through the HOME that the fixture has set.
  auto report = get_mcp_consent_status();
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->status, Status::granted);
  // Asking for the status is not read-only: the rule found in the settings is stored as a grant on
  // the way.
  EXPECT_TRUE(std::filesystem::exists(consent()));
  reconcile_mcp_consent();  // runs without claude on the path as well
  EXPECT_EQ(load_mcp_consent(home_).status, Status::granted);
}

}  // namespace
}  // namespace korvane::mcp_consent
