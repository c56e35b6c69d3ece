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

std::string relative_text(const fs::path& path, const fs::path& root) {
  std::string text = sanitize_utf8(path.lexically_relative(root).generic_string());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

void walk_rules(const fs::path& root, const fs::path& folder, int depth, std::vector<InstructionFile>& out) {
  if (depth > kMaxRulesDepth) return;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) {
      walk_rules(root, entry.path(), depth + 1, out);
      continue;
    }
    if (entry.path().extension() != ".md") continue;
    auto text = read_text_file(entry.path());
    if (!text) continue;
    out.push_back({relative_text(entry.path(), root), std::move(*text)});
  }
}

}  // namespace

std::vector<InstructionFile> collect_instruction_files(const fs::path& root) {
  std::vector<InstructionFile> files;
  for (const char* name : {"CLAUDE.md", ".claude/CLAUDE.md", "CLAUDE.local.md"}) {
    if (auto text = read_text_file(root / name)) files.push_back({name, std::move(*text)});
  }
  walk_rules(root, root / ".claude" / "rules", 0, files);
  std::stable_sort(files.begin(), files.end(),
                   [](const InstructionFile& a, const InstructionFile& b) { return a.relative_path < b.relative_path; });
  return files;
}

bool has_instruction_files(const fs::path& root) { return !collect_instruction_files(root).empty(); }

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
