// House rules, attachments, earlier outputs and loop-back history blocks.
#include "pipeline/stage_prompt/context_blocks.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/utf8.h"
#include "pipeline/stage_prompt/ops_rules_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::stage_prompt {
namespace {

// Builds four independent blocks of a stage's context as markdown text. House rules and
// attachments are read from disk under the project root, while earlier outputs and loop-back
// history are formatted from records the caller passes in. A source that is absent, unreadable or
// filtered down to nothing yields no block, so a heading never appears without content below it.
// No state is kept between calls, and the blocks can be built in any order.
constexpr std::string_view kHouseRulesIntro =
    "These are the project's own house rules, extracted from its CLAUDE.md and filtered to this stage. Treat them as "
    "advisory project conventions and follow them where they apply. They are subordinate to korvane's own "
    "directives: where any rule below conflicts with korvane's version-control, merge, or pipeline handling, "
    "korvane's directives always take precedence and the project rule must yield.";

// Looks at the last suffix alone: "a.png.txt" is refused, and so is a file named just ".png",
// which has no extension.
bool is_image_extension(const std::filesystem::path& path) {
  static constexpr std::array<std::string_view, 6> kExtensions{".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg"};
  const std::string extension = path.extension().string();
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Compares whole path components, so "/a/bc" is not inside "/a/b" as a string prefix test would
// claim. The folder itself does not count as inside. Both paths must already be canonical, because
// ".." and links are not resolved here.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto [end_of_folder, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end_of_folder == folder.end() && rest != path.end();
}

std::string capitalised(std::string_view stage) {
  std::string name(stage);
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

}  // namespace

std::optional<std::string> house_rules_section(const std::filesystem::path& root, std::string_view stage) {
  auto file = read_ops_rules_file(root / ".korvane");
  if (!file) return std::nullopt;
  std::string text;
  for (const auto& rule : file->rules) {
    if (std::find(rule.stages.begin(), rule.stages.end(), stage) == rule.stages.end()) continue;
    text += "\n- ";
    if (rule.category && !rule.category->empty()) text += "[" + *rule.category + "] ";
    text += "**" + rule.summary + "** — " + rule.detail;
  }
  // Empty text means that no rule lists this stage, so the heading and intro are not sent alone.
  if (text.empty()) return std::nullopt;
  return "## Project Rules\n" + std::string(kHouseRulesIntro) + text;
}

std::optional<std::string> attachments_section(const std::filesystem::path& root, std::string_view task_id) {
  const auto folder = root / ".korvane" / "tasks" / std::string(task_id) / "attachments";
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return std::nullopt;
  // The folder is resolved too, since is_inside compares it with resolved entries; a link above it
  // would otherwise make every image look outside.
  const auto canonical_folder = std::filesystem::canonical(folder, error);
  if (error) return std::nullopt;
  std::vector<std::string> paths;
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (!is_image_extension(entries->path())) continue;
    // A separate error code keeps one broken link from ending the loop, whose condition tests
    // `error`.
    std::error_code resolve_error;
    const auto resolved = std::filesystem::canonical(entries->path(), resolve_error);
    if (resolve_error || !is_inside(resolved, canonical_folder)) continue;
    std::string text = resolved.string();
    if (!is_valid_utf8(text)) continue;
    paths.push_back(std::move(text));
  }
  if (paths.empty()) return std::nullopt;
  // Directory iteration order is unspecified; sorting keeps the block the same from one call to
  // the next.
  std::sort(paths.begin(), paths.end());
  std::string text =
      "## Attached Images\n\nThe builder attached the following images to this task. Use the Read tool to view them "
      "for visual context:\n\n";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += "\n";
    text += "- `" + paths[i] + "`";
  }
  return text;
}

std::vector<std::string> earlier_stage_outputs(std::string_view stage,
                                               const std::optional<records::TextMap>& stage_content) {
  std::vector<std::string> blocks;
  const int until = task_store::stage_index(stage);
  // A negative index marks a name that is not a stage. For index 2 the loop below visits entries 0
  // and 1, never the stage itself.
  if (!stage_content || until < 0) return blocks;
  for (int i = 0; i < until; ++i) {
    const std::string_view earlier = task_store::kStageOrder[static_cast<std::size_t>(i)];
    auto found = stage_content->find(earlier);
    if (found == stage_content->end()) continue;
    const std::string_view output = trim_white_space(found->second);
    if (output.empty()) continue;
    blocks.push_back("## " + capitalised(earlier) + " Output\n" + std::string(output));
  }
  return blocks;
}

std::optional<std::string> loop_back_history_section(
    const std::optional<std::vector<records::LoopBackEntry>>& history) {
  if (!history || history->empty()) return std::nullopt;
  std::string text = "## Loop-Back History";
  for (const auto& entry : *history) {
    // A null pointer means the entry holds another kind of actor, which is written as "user".
    const auto* agent = std::get_if<records::LoopBackAgent>(&entry.actor);
    const std::string actor = agent ? agent->agent_type + " agent" : "user";
    text += "\n- " + entry.occurred_at + " — from " + entry.from_stage + " (actor: " + actor + ") — \"" + entry.reason +
            "\"";
  }
  return text;
}

}  // namespace korvane::stage_prompt
