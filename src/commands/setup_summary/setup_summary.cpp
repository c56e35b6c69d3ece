// The get_setup_summary command: reading the three files, the log event and the reply form.
#include "commands/setup_summary/setup_summary.h"

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/codec/json_emit.h"
#include "commands/reply/command_reply.h"
#include "base/logging/log.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// Builds the setup summary of the open project and answers it as JSON. The dispatcher claims the
// command and finds the state, get_setup_summary resolves the repository path, build_setup_summary
// reads the files and passes their text to the three parsers, and serialize_setup_summary shapes
// the reply. An unresolved path is the one error passed on here, since file trouble has already
// become empty text by then.
constexpr std::string_view kTarget = "korvane_lib::commands::setup_summary";
constexpr std::string_view kCommand = "get_setup_summary";

// An unreadable file feeds its part as empty text.
std::string text_or_empty(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  return text ? std::move(*text) : std::string();
}

}  // namespace

// Each file is read and parsed separately, so one that is missing leaves the other two parts
// intact. The parsers take text, not paths, and do no file access themselves.
SetupSummary build_setup_summary(const std::filesystem::path& root) {
  const std::filesystem::path korvane = root / ".korvane";
  const std::filesystem::path design_system = korvane / "design-system";
  SetupSummary summary;
  summary.tokens = count_design_tokens(text_or_empty(design_system / "design-tokens.json"));
  summary.profile = summarise_project_profile(text_or_empty(korvane / "project.md"));
  summary.styling = styling_sentence(text_or_empty(design_system / "design-system.md"));
  // Logs counts alone; the names and sentences taken from the project's files stay out of the
  // event.
  logging::log_info(kTarget, "setup summary built",
                    {{"category", "onboarding"},
                     {"step", "setup_summary"},
                     {"token_total", summary.tokens.total},
                     {"stack_items", summary.profile.stack_items},
                     {"dependencies", summary.profile.dependencies},
                     {"conventions", summary.profile.conventions}});
  return summary;
}

std::string serialize_setup_summary(const SetupSummary& summary) {
  // ordered_json keeps keys in the order they are inserted, whereas plain nlohmann::json would
  // sort them, so moving these assignments changes the reply text.
  nlohmann::ordered_json tokens;
  tokens["colors"] = summary.tokens.colors;
  tokens["typography"] = summary.tokens.typography;
  tokens["spacing"] = summary.tokens.spacing;
  tokens["total"] = summary.tokens.total;
  nlohmann::ordered_json profile;
  profile["stackItems"] = summary.profile.stack_items;
  profile["conventions"] = summary.profile.conventions;
  profile["dependencies"] = summary.profile.dependencies;
  profile["stackHighlights"] = summary.profile.stack_highlights;
  profile["stackList"] = summary.profile.stack_list;
  profile["conventionsList"] = summary.profile.conventions_list;
  profile["dependenciesList"] = summary.profile.dependencies_list;
  nlohmann::ordered_json reply;
  reply["tokens"] = std::move(tokens);
  reply["profile"] = std::move(profile);
  reply["styling"] = summary.styling;
  return codec::to_compact_json(reply);
}

Result<SetupSummary> get_setup_summary(state::AppState& state) {
  auto root = KORVANE_TRY(state.current_repo_path());
  return build_setup_summary(root);
}

bool dispatch_setup_summary_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                    platform::InvokeReply& reply) {
  if (request.command != kCommand) return false;
  auto state = app->state<state::AppState>();
  // Without application state the call is left unanswered and reported as not handled.
  if (!state) return false;
  // The serializer is passed as a function, to be applied to the summary when the result holds
  // one.
  answer_with(reply, get_setup_summary(*state), serialize_setup_summary);
  return true;
}

}  // namespace korvane::commands
