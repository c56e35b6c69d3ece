// The setup-complete dialog's summary of what the background extractions learned:
// design-token counts, profile highlights and the styling line, read from three files
// of the open project's .korvane/. Only reads; a missing or malformed file gives zeros,
// empty lists or empty text for its part and never fails the command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands {

struct SetupTokenCounts {
  std::uint32_t colors = 0;
  std::uint32_t typography = 0;
  std::uint32_t spacing = 0;
  std::uint32_t total = 0;
  bool operator==(const SetupTokenCounts&) const = default;
};

struct SetupProfileSummary {
  std::uint32_t stack_items = 0;
  std::uint32_t conventions = 0;
  std::uint32_t dependencies = 0;
  std::vector<std::string> stack_highlights;  // at most four short stack values
  std::vector<std::string> stack_list;
  std::vector<std::string> conventions_list;   // without their evidence
  std::vector<std::string> dependencies_list;  // the back-quoted part of each dependency
  bool operator==(const SetupProfileSummary&) const = default;
};

struct SetupSummary {
  SetupTokenCounts tokens;
  SetupProfileSummary profile;
  std::string styling;  // the first sentence of the design system's overview
  bool operator==(const SetupSummary&) const = default;
};

// From the text of design-system/design-tokens.json.
SetupTokenCounts count_design_tokens(std::string_view tokens_json);
// From the text of project.md.
SetupProfileSummary summarise_project_profile(std::string_view profile_markdown);
// From the text of design-system/design-system.md.
std::string styling_sentence(std::string_view design_system_markdown);

// Drops every "**", then every remaining '*' and '_'.
std::string without_emphasis(std::string_view text);

// Reads the three files under <root>/.korvane and logs one "setup summary built" event.
SetupSummary build_setup_summary(const std::filesystem::path& root);

// {"tokens":{...},"profile":{...},"styling":"..."} with the keys in their fixed order.
std::string serialize_setup_summary(const SetupSummary& summary);

// The command body: the summary of the open project, or current_repo_path's error.
Result<SetupSummary> get_setup_summary(state::AppState& state);

// Answers `get_setup_summary`; false for any other command.
bool dispatch_setup_summary_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                    platform::InvokeReply& reply);

}  // namespace korvane::commands
