// Project set-up tests: the extraction fixture with the stand-in agent CLI
// scripted per extractor (each role's launches play its runs in turn), so the
// three agents of one set-up each do their own part.
#pragma once

#include <string>
#include <vector>

#include "extraction_fixture.h"
#include "knowledge/extraction_runs/status_files.h"
#include "reviews/store/curator_status_file.h"

namespace korvane::project_setup::testing {

using extraction_runs::testing::json;
using extraction_runs::testing::signed_in;
using extraction_runs::testing::signed_out;
namespace fs = std::filesystem;

// The role names the stand-in reads from each extractor's built-in document.
inline constexpr const char* kRulesRole = "project-rules-extractor";
inline constexpr const char* kProfileRole = "project-profile-extractor";
inline constexpr const char* kDesignRole = "design-system-extractor";

inline const std::string kRulesText =
    R"({"rules": [{"id": "small-commits", "category": "operational", "summary": "Commit small.", )"
    R"("detail": "Keep each commit to one change.", "stages": ["implementation", "review"]}]})";
inline const std::string kProfileText =
    "---\nkorvane:\n  version: 1\n  source: extracted\n---\n\n# Project Profile\n\nA greeting program.\n";
inline const std::string kDesignText = "# Design System\n\n## Overview\n\nPlain text output, no styling.\n";

class SetupTest : public extraction_runs::testing::ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    fs::create_directories(root_ / "roles");
    env("FAKE_CLAUDE_ROLE_SCRIPTS", (root_ / "roles").string());
    scaffold();
  }

  // The runs `role`'s launches play, in turn.
  void role_runs(const std::string& role, const std::vector<json>& runs) {
    support::write_text(root_ / "roles" / (role + ".json"), json{{"runs", runs}}.dump());
  }
  // Each extractor fetches its context over MCP, writes its file and ends.
  void script_working_extractors() {
    role_runs(kRulesRole, {json::array({tool_call("korvane_get_ops_rules_context"),
                                        write_file(".korvane/ops-rules/rules.json", kRulesText)})});
    role_runs(kProfileRole, {json::array({tool_call("korvane_get_project_profile_context"),
                                          write_file(".korvane/project.md", kProfileText)})});
    role_runs(kDesignRole, {json::array({tool_call("korvane_get_design_system_context"),
                                         write_file(".korvane/design-system/design-system.md", kDesignText)})});
  }
  void give_instruction_file() { support::write_text(root_ / "CLAUDE.md", "# Rules\n\nCommit small.\n"); }

  std::string profile_status() { return extraction_runs::read_profile_status(korvane()).status; }
  std::string rules_status() { return extraction_runs::read_ops_rules_status(korvane()).status; }
  std::string design_status() { return extraction_runs::read_design_extraction_status(korvane()).status; }
  std::string curator_status() { return reviews::load_curator_status(korvane()).status; }
  bool all_settled() {
    auto settled = [](const std::string& status) { return status == "completed" || status == "failed"; };
    return settled(profile_status()) && settled(rules_status()) && settled(design_status());
  }
};

}  // namespace korvane::project_setup::testing
