// Reading the stack, conventions and dependency bullets of the project profile.
#include <optional>

#include "base/ascii_case.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "commands/setup_summary/setup_summary.h"

namespace korvane::commands {
namespace {

// Walks the profile line by line, keeps the current "## " section in lower case, and hands each
// bullet to the helper for that section. The helpers raise their counter before they try to
// extract text, so a count can be larger than the list beside it. The three names here are
// compared with lowered headings and must therefore stay lower case.
constexpr std::string_view kStack = "stack";
constexpr std::string_view kConventions = "conventions";
constexpr std::string_view kDependencies = "key dependencies";

std::string_view trim_end(std::string_view text) {
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// The bullet's text without every leading "- ", or none when the line is no bullet.
std::optional<std::string_view> bullet_text(std::string_view line) {
  // Trailing blanks are already gone when a line gets here, so a bare "- " arrives as "-" and is
  // not a bullet. "- - x" yields "x".
  std::string_view text = line;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (!text.starts_with("- ")) return std::nullopt;
  while (text.starts_with("- ")) text.remove_prefix(2);
  return text;
}

// The part before the first of `stops`, or all of it.
std::string_view before_any(std::string_view text, std::string_view stops) {
  // With no stop present find_first_of gives npos, which min turns into the full length.
  return text.substr(0, std::min(text.find_first_of(stops), text.size()));
}

void add_stack_bullet(SetupProfileSummary& summary, std::string_view text) {
  ++summary.stack_items;
  std::string entry = trimmed(without_emphasis(text));
  if (!entry.empty()) summary.stack_list.push_back(std::move(entry));
  // Past this point only highlights are added, and a fifth one is refused; the item is already
  // counted and listed.
  if (summary.stack_highlights.size() > 3) return;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return;
  // "Frontend: React 18 (Vite), TypeScript" is cut at the bracket and gives "React 18".
  const std::string value = trimmed(before_any(trim_white_space(text.substr(colon + 1)), ";(,"));
  // Trimmed again because removing emphasis can expose a blank: "**UI:** React" leaves "** React"
  // after the colon, which becomes " React" and then "React".
  std::string highlight = trimmed(without_emphasis(value));
  if (!highlight.empty()) summary.stack_highlights.push_back(std::move(highlight));
}

void add_convention_bullet(SetupProfileSummary& summary, std::string_view text) {
  ++summary.conventions;
  // Emphasis goes first so that a bold "**evidence:**" still matches the markers below. The string
  // is kept in a local because kept is a view into it.
  const std::string plain = without_emphasis(text);
  std::string_view kept = plain;
  auto cut = kept.find(" \xE2\x80\x94 evidence:");  // " — evidence:"
  if (cut == std::string_view::npos) cut = kept.find(" -- evidence:");
  if (cut != std::string_view::npos) kept = kept.substr(0, cut);
  std::string entry = trimmed(kept);
  if (!entry.empty()) summary.conventions_list.push_back(std::move(entry));
}

void add_dependency_bullet(SetupProfileSummary& summary, std::string_view text) {
  ++summary.dependencies;
  const auto open = text.find('`');
  // A bullet without a closed pair of back quotes is counted but not listed. For "`react` for
  // views" open is 0 and close is 6, so five characters from index 1 give "react".
  if (open == std::string_view::npos) return;
  const auto close = text.find('`', open + 1);
  if (close == std::string_view::npos) return;
  summary.dependencies_list.emplace_back(text.substr(open + 1, close - open - 1));
}

}  // namespace

SetupProfileSummary summarise_project_profile(std::string_view profile_markdown) {
  SetupProfileSummary summary;
  std::optional<std::string> section;
  for (std::string_view raw : split_lines(profile_markdown)) {
    const std::string_view line = trim_end(raw);

    if (line.starts_with("## ")) {
      // An unknown heading is stored too, which ends the previous section: its bullets match none
      // of the names below and are skipped.
      section = ascii_lower(trim_white_space(line.substr(3)));
      continue;
    }
    if (line.starts_with("# ") || (line.starts_with("### ") && section == kDependencies)) continue;
    // Bullets ahead of the first "## " heading belong to no section and are not counted.
    if (!section) continue;
    const auto text = bullet_text(line);
    if (!text) continue;
    if (*section == kStack) {
      add_stack_bullet(summary, *text);
    } else if (*section == kConventions) {
      add_convention_bullet(summary, *text);
    } else if (*section == kDependencies) {
      add_dependency_bullet(summary, *text);
    }
  }
  return summary;
}

}  // namespace korvane::commands
