// Instruction-file discovery: three fixed names, then a bounded walk of
// .claude/rules for markdown files.
#include "project_knowledge/instruction_files.h"

#include <algorithm>
#include <system_error>

#include "base/read_text_file.h"
#include "base/utf8.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;

// Folders deeper than this below .claude/rules are not listed.
constexpr int kMaxRulesDepth = 16;

// Works on the path text alone, without touching the disk: root `/p` and `/p/.claude/rules/a.md`
// give `.claude/rules/a.md`.
std::string relative_text(const fs::path& path, const fs::path& root) {
  std::string text = sanitize_utf8(path.lexically_relative(root).generic_string());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

constexpr const char* kFixedNames[] = {"CLAUDE.md", ".claude/CLAUDE.md", "CLAUDE.local.md"};

// Hands each readable markdown file below `folder` to `visit` until it returns
// false; false when it was stopped that way.
template <typename Visit>
bool walk_rules(const fs::path& folder, int depth, Visit& visit) {
  // The rules folder itself is depth 0, so folders at depth 16 are still listed and those at 17
  // are not. is_directory follows symbolic links, so this bound also ends a walk through a link
  // that leads back up.
  if (depth > kMaxRulesDepth) return true;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // A missing or unreadable folder counts as empty, and true lets the walk go on with its
  // siblings.
  if (error) return true;
  for (const auto& entry : entries) {
    std::error_code kind_error;
    // Tested before the extension, so a folder named `notes.md` is entered, not read as a file.
    if (entry.is_directory(kind_error)) {
      if (!walk_rules(entry.path(), depth + 1, visit)) return false;
      continue;
    }
    if (entry.path().extension() != ".md") continue;
    auto text = read_text_file(entry.path());
    if (!text) continue;
    if (!visit(entry.path(), std::move(*text))) return false;
  }
  return true;
}

}  // namespace

std::vector<InstructionFile> collect_instruction_files(const fs::path& root) {
  std::vector<InstructionFile> files;
  for (const char* name : kFixedNames) {
    if (auto text = read_text_file(root / name)) files.push_back({name, std::move(*text)});
  }
  auto keep = [&](const fs::path& path, std::string text) {
    files.push_back({relative_text(path, root), std::move(text)});
    return true;
  };
  walk_rules(root / ".claude" / "rules", 0, keep);
  // Directory iteration has no fixed order; sorting makes the result repeatable. Comparison is by
  // character, so `.claude/CLAUDE.md` comes before `CLAUDE.local.md`, and that before `CLAUDE.md`.
  std::stable_sort(files.begin(), files.end(),
                   [](const InstructionFile& a, const InstructionFile& b) { return a.relative_path < b.relative_path; });
  return files;
}

bool has_instruction_files(const fs::path& root) {
  for (const char* name : kFixedNames) {
    if (read_text_file(root / name)) return true;
  }
  // Refusing the first readable file ends the walk at once, so a false from walk_rules means that
  // one was found.
  auto stop = [](const fs::path&, std::string) { return false; };
  return !walk_rules(root / ".claude" / "rules", 0, stop);
}

std::string list_instruction_files_text(const fs::path& root) {
  const auto files = collect_instruction_files(root);
  if (files.empty()) return "- (no instruction files found)";
  std::string text;
  for (const auto& file : files) {
    if (!text.empty()) text += '\n';
    text += "- " + file.relative_path;
  }
  return text;
}

}  // namespace korvane::project_knowledge
