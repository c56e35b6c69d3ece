// Instruction-file discovery: three fixed names, then a bounded walk of
// .claude/rules for markdown files. The files come from a repository, so a
// link is followed only while its target stays inside the project, and a
// folder reached a second time through a link is not walked again.
#include "knowledge/project_knowledge/instruction_files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "base/digest/sha256_hex.h"
#include "platform/file_stamp.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;

// Folders deeper than this below .claude/rules are not listed.
constexpr int kMaxRulesDepth = 16;

constexpr const char* kFixedNames[] = {"CLAUDE.md", ".claude/CLAUDE.md", "CLAUDE.local.md"};

std::string relative_text(const fs::path& path, const fs::path& root) {
  std::string text = sanitize_utf8(path.lexically_relative(root).generic_string());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// True when `resolved` is `real_root` or lies below it, component by component.
bool lies_within(const fs::path& resolved, const fs::path& real_root) {
  auto part = resolved.begin();
  for (const auto& root_part : real_root) {
    if (part == resolved.end() || *part != root_part) return false;
    ++part;
  }
  return true;
}

class InstructionWalk {
 public:
  explicit InstructionWalk(const fs::path& root) {
    std::error_code error;
    real_root_ = fs::canonical(root, error);
    if (error) real_root_.clear();
  }

  // Where `path` leads with every link resolved; none when it leads nowhere or
  // out of the project.
  std::optional<fs::path> inside_target(const fs::path& path) const {
    if (real_root_.empty()) return std::nullopt;
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error || !lies_within(resolved, real_root_)) return std::nullopt;
    return resolved;
  }

  // The text of a file that stays inside the project; none otherwise.
  std::optional<std::string> read_inside(const fs::path& path) const {
    auto target = inside_target(path);
    if (!target) return std::nullopt;
    auto text = read_text_file(*target);
    if (!text) return std::nullopt;
    return std::move(*text);
  }

  // Hands each readable markdown file below `folder` to `visit` until it
  // returns false; false when it was stopped that way.
  template <typename Visit>
  bool walk_rules(const fs::path& folder, int depth, Visit& visit) {
    if (depth > kMaxRulesDepth) return true;
    auto real_folder = inside_target(folder);
    if (!real_folder || !first_visit(*real_folder)) return true;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return true;
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
      if (error) return true;
      const fs::path& path = entries->path();
      auto target = inside_target(path);
      if (!target) continue;
      std::error_code kind_error;
      if (fs::is_directory(*target, kind_error)) {
        if (!walk_rules(path, depth + 1, visit)) return false;
        continue;
      }
      if (path.extension() != ".md") continue;
      auto text = read_text_file(*target);
      if (!text) continue;
      if (!visit(path, std::move(*text))) return false;
    }
    return true;
  }

 private:
  // False for a folder already walked (by device and inode), or one whose identity cannot be read.
  bool first_visit(const fs::path& real_folder) {
    auto stamp = platform::file_stamp(real_folder);
    if (!stamp) return false;
    return visited_.emplace(stamp->device, stamp->inode).second;
  }

  fs::path real_root_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
};

fs::path rules_folder(const fs::path& root) { return root / ".claude" / "rules"; }

}  // namespace

std::vector<InstructionFile> collect_instruction_files(const fs::path& root) {
  InstructionWalk walk(root);
  std::vector<InstructionFile> files;
  for (const char* name : kFixedNames) {
    if (auto text = walk.read_inside(root / name)) files.push_back({name, std::move(*text)});
  }
  auto keep = [&](const fs::path& path, std::string text) {
    files.push_back({relative_text(path, root), std::move(text)});
    return true;
  };
  walk.walk_rules(rules_folder(root), 0, keep);
  std::stable_sort(files.begin(), files.end(), [](const InstructionFile& a, const InstructionFile& b) {
    return a.relative_path < b.relative_path;
  });
  return files;
}

bool has_instruction_files(const fs::path& root) {
  InstructionWalk walk(root);
  for (const char* name : kFixedNames) {
    if (walk.read_inside(root / name)) return true;
  }
  auto stop = [](const fs::path&, std::string) { return false; };
  return !walk.walk_rules(rules_folder(root), 0, stop);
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

std::optional<std::string> ops_rules_source_hash(const fs::path& root) {
  const auto files = collect_instruction_files(root);
  if (files.empty()) return std::nullopt;
  std::string bytes;
  for (const auto& file : files) {
    bytes += file.relative_path;
    bytes += '\0';
    bytes += file.text;
    bytes += '\0';
  }
  return digest::sha256_hex(bytes);
}

}  // namespace korvane::project_knowledge
