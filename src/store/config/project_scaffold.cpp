// Scaffolding, upkeep and the layout check of a project's .korvane/ folder.
#include "store/config/project_scaffold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "store/config/config_file.h"
#include "store/config/config_validate.h"
#include "platform/tree_ops.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::config {

namespace fs = std::filesystem;

namespace {

// The tree remover names the failing path first; the entry itself is already named.
std::string without_path_prefix(const std::string& error, const fs::path& path) {
  // Only an exact prefix is cut, so an error about something deeper keeps its path: for `a`, `a:
  // denied` becomes `denied`, while `a/b: denied` stays whole.
  const std::string prefix = path.string() + ": ";
  return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

// `forms` holds the spellings that count as the entry being there already; an entry with one
// spelling repeats it to fill both slots. `appended` must carry its own line feed, since entries
// are joined with nothing between them.
struct GitignoreEntry {
  std::array<std::string_view, 2> forms;
  std::string_view appended;
};

// `.mcp-port` holds the MCP server's token: an older .gitignore that lacks it must gain it.
// The run statuses of set-up, extraction and curator runs, the checkpoints and the memory
// index belong to the checkout that made them: an older project that lacks their lines
// gains them on open, so they stop travelling.
// `.*.tmp` covers the atomic writer's temporary files (`.<name>.<hex>.tmp`) that a crash left.
constexpr std::array<GitignoreEntry, 13> kKeptEntries = {{
    {{"sessions/", "sessions"}, "sessions/\n"},
    {{".sync.lock", ".sync.lock"}, ".sync.lock\n"},
    {{"sync-log.json", "sync-log.json"}, "sync-log.json\n"},
    {{"chats/", "chats"}, "chats/\n"},
    {{"memory/.migration-backup/", "memory/.migration-backup"}, "memory/.migration-backup/\n"},
    {{".mcp-port", ".mcp-port"}, ".mcp-port\n"},
    {{"project-profile/status.json", "/project-profile/status.json"}, "project-profile/status.json\n"},
    {{"design-system/status.json", "/design-system/status.json"}, "design-system/status.json\n"},
    {{"ops-rules/status.json", "/ops-rules/status.json"}, "ops-rules/status.json\n"},
    {{"reviews/curator/status.json", "/reviews/curator/status.json"}, "reviews/curator/status.json\n"},
    {{"checkpoints/", "checkpoints"}, "checkpoints/\n"},
    {{"memory.db", "memory.db"}, "memory.db\n"},
    {{".*.tmp", ".*.tmp"}, ".*.tmp\n"},
}};

struct Seed {
  std::string_view name;
  std::string_view content;
};

// The same five file names stand in the category table of memory_categories.cpp, so a rename has
// to be made in both places.
constexpr std::array<Seed, 5> kMemorySeeds = {{
    {"project-facts.md", "# Project Facts\n\nLast updated: (auto)\n\n## Tech Stack\n\n## Conventions\n\n## Patterns\n"},
    {"builder-preferences.md",
     "# Builder Preferences\n\nLast updated: (auto)\n\n## Scope Style\n\n## Architecture Style\n\n"
     "## Review Preferences\n\n## Communication Style\n"},
    {"decisions.md", "# Past Decisions\n\nLast updated: (auto)\n\n## Architecture\n\n## CI/CD\n"},
    {"workflows.md", "# Workflows\n\nLast updated: (auto)\n\n## Development\n\n## Testing\n\n## Deployment\n"},
    {"mistakes.md", "# Mistakes\n\nLast updated: (auto)\n\n## Patterns to Avoid\n\n## Lessons Learned\n"},
}};

constexpr std::array<Seed, 2> kDesignSeeds = {{
    {"design-system.md",
     "# Design System\n\n> This is a default template. Run design system extraction to populate with your "
     "project's actual design system.\n\n## Colors\n\n_No color tokens detected._\n\n## Typography\n\n"
     "_No typography tokens detected._\n\n## Spacing\n\n_No spacing scale detected._\n\n## Components\n\n"
     "_No component patterns detected._\n\n## Conventions\n\n_No styling conventions detected._\n"},
    {"design-tokens.json",
     "{\n  \"colors\": {},\n  \"typography\": {},\n  \"spacing\": {},\n  \"breakpoints\": {},\n"
     "  \"shadows\": {},\n  \"borders\": {}\n}\n"},
}};

// Whether fs::metadata (following links) can be read: a broken link counts as missing.
bool has_metadata(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  // The answer rests on the error code alone, so a file that exists but cannot be looked at, say
  // below a folder without search permission, also counts as missing.
  return !error;
}

std::string file_failure_text(const FileFailure& failure) {
  if (failure.step == FileStep::no_file_name) return "no file name";
  return io_error_text(failure.error_number);
}

// The prefix comes with its closing `: `, because the cause is joined straight onto it.
Result<void> write_whole(const fs::path& path, std::string_view content, std::string_view failure_prefix) {
  auto written = try_write_file_atomic(path, content);
  if (!written) return fail(std::string(failure_prefix) + file_failure_text(written.error()));
  return {};
}

Result<std::string> read_text(const fs::path& path) { return read_text_file(path); }

// Whole trimmed lines are compared, never parts of them: `memory.db` is not found in
// `memory.db-old`, in `# memory.db` or in `!memory.db`.
bool line_present(std::string_view text, const GitignoreEntry& entry) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line feed. Without the npos test, `end + 1` would wrap to 0 and the
    // same text would be searched for ever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_white_space(line);
    if (line == entry.forms[0] || line == entry.forms[1]) return true;
  }
  return false;
}

// Stops at the first failed write. Seeds written before it stay, and a later call passes over
// them.
Result<void> write_missing_seeds(const fs::path& folder, std::string_view folder_name, const auto& seeds) {
  for (const Seed& seed : seeds) {
    const fs::path file = folder / seed.name;
    // Presence is the only test, so a seed file that was edited or emptied is not filled again.
    if (has_metadata(file)) continue;
    KORVANE_TRY(write_whole(file, seed.content,
                            "Failed to write " + std::string(folder_name) + "/" + std::string(seed.name) + ": "));
  }
  return {};
}

}  // namespace

// Derived from kNewGitignore, so a line added there shows up here by itself. `checkpoints/` gives
// `.korvane/checkpoints`, `.mcp-port` gives `.korvane/.mcp-port`, and `.*.tmp` is skipped:
// thirteen lines give twelve paths.
std::vector<std::string> checkout_own_paths() {
  std::vector<std::string> paths;
  std::string_view rest = kNewGitignore;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty() || line.find('*') != std::string_view::npos) continue;  // a pattern names no one path
    if (line.ends_with('/')) line.remove_suffix(1);
    paths.push_back(".korvane/" + std::string(line));
  }
  return paths;
}

std::string gitignore_with_local_entries(std::string_view existing) {
  std::string text(existing);
  bool changed = false;
  for (const GitignoreEntry& entry : kKeptEntries) {
    if (line_present(existing, entry)) continue;
    // Only the first addition may have to close an unfinished last line; after it the text ends in
    // a line feed, as each appended entry does. `build` thus becomes `build`, then `sessions/` on
    // its own line, and an empty text starts with a blank line.
    if (!changed && (text.empty() || text.back() != '\n')) text += '\n';
    changed = true;
    text += entry.appended;
  }
  return text;
}

// The order matters: create_directories also makes korvane_dir itself, and the files written
// afterwards need those folders. Nothing is rolled back on failure, but each step passes over what
// is already there, so a repeated call carries on where the last one stopped.
Result<void> scaffold_korvane_dir(const fs::path& korvane_dir) {
  for (std::string_view name : kStandardSubfolders) {
    std::error_code error;
    fs::create_directories(korvane_dir / name, error);
    if (error) return fail("Failed to create .korvane/" + std::string(name) + "/: " + io_error_text(error));
  }

  // Presence is enough here too: a config.yaml that does not parse is left for
  // validate_korvane_dir to report, not replaced by the defaults.
  if (!has_metadata(korvane_dir / kConfigFileName)) KORVANE_TRY(write_config_file(korvane_dir, default_config()));

  const fs::path gitignore = korvane_dir / ".gitignore";
  // The look, the read and the write form one step under the guard for this path, so that another
  // holder of the same guard cannot change the file in between and have its lines overwritten.
  KORVANE_TRY(state::with_guarded_path(gitignore, [&]() -> Result<void> {
    // kNewGitignore already holds a line for every entry of kKeptEntries, so a fresh file needs no
    // additions on the next open. An entry added to one list belongs in the other as well.
    if (!has_metadata(gitignore)) return write_whole(gitignore, kNewGitignore, "Failed to write .gitignore: ");
    auto existing = read_text(gitignore);
    if (!existing) return fail("Failed to read existing .gitignore: " + existing.error());
    const std::string updated = gitignore_with_local_entries(*existing);
    // With nothing missing the text comes back identical and no write happens, so opening a
    // project does not touch an up-to-date file.
    if (updated != *existing) return write_whole(gitignore, updated, "Failed to migrate .gitignore: ");
    return {};
  }));

  KORVANE_TRY(write_missing_seeds(korvane_dir / "memory", "memory", kMemorySeeds));
  KORVANE_TRY(write_missing_seeds(korvane_dir / "design-system", "design-system", kDesignSeeds));
  return {};
}

Result<ConfigValidationResult> validate_korvane_dir(const fs::path& korvane_dir) {
  ConfigValidationResult result;
  for (std::string_view name : kStandardSubfolders) {
    std::error_code error;
    // is_directory follows links and is false on an error: a link to a folder passes, while a
    // plain file of that name is reported as a missing directory.
    if (!fs::is_directory(korvane_dir / name, error))
      result.issues.push_back("Missing directory: " + std::string(name) + "/");
  }

  const fs::path config_path = korvane_dir / kConfigFileName;
  if (!has_metadata(config_path)) {
    result.issues.emplace_back("Missing file: config.yaml");
  } else {
    auto text = read_text(config_path);
    if (!text) return fail("Failed to read config.yaml: " + text.error());
    auto parsed = parse_config_yaml(*text);
    // Validation needs a parsed document, so config.yaml adds at most one issue: the parse error
    // or the validation error.
    if (!parsed) {
      result.issues.push_back("config.yaml parse error: " + parsed.error());
    } else if (auto checked = validate_config(parsed->korvane); !checked) {
      result.issues.push_back("config.yaml validation error: " + checked.error());
    }
  }

  if (!has_metadata(korvane_dir / "README.md")) result.issues.emplace_back("Missing file: README.md");
  // Set last, from the finished list, so `valid` and `issues` cannot disagree.
  result.valid = result.issues.empty();
  return result;
}

Result<void> clear_checkpoints(const fs::path& korvane_dir) {
  const fs::path folder = korvane_dir / "checkpoints";
  std::error_code error;
  if (!fs::is_directory(folder, error)) return {};
  fs::directory_iterator it(folder, error);
  if (error) return fail("Failed to read checkpoints/: " + io_error_text(error));
  // A failed increment(error) turns the iterator into the end iterator, so the loop stops without
  // entering its body again; the check after the loop is what reports that failure.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return fail("Failed to read entry: " + io_error_text(error));
    const fs::path entry = it->path();
    // Links anywhere below are removed as links, never followed.
    if (auto removed = platform::remove_tree_no_follow(entry); !removed) {
      // The message names the entry itself, so the remover's own copy of that path is cut to avoid
      // showing it twice.
      return fail("Failed to remove " + entry.string() + ": " + without_path_prefix(removed.error(), entry));
    }
  }
  if (error) return fail("Failed to read entry: " + io_error_text(error));
  return {};
}

std::string removal_confirmation_name(const fs::path& repo_root) {
  // A config that cannot be read is no error here: the folder name takes over, so a broken
  // config.yaml does not stand in the way of deleting the project folder.
  if (auto config = read_config_file(repo_root / ".korvane")) {
    if (config->korvane.repo && config->korvane.repo->name) return *config->korvane.repo->name;
  }
  // filename() of a path ending in a slash is empty, so `/work/app/` is first cut to `/work/app`,
  // which gives `app`. The size test keeps the root `/` from being cut to nothing.
  std::string root = repo_root.string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::string name = fs::path(root).filename().string();
  if (name == "." || name == "..") return {};
  return sanitize_utf8(name);
}

// The comparison is exact, so case and spaces count. The expected name is worked out anew on each
// call, and delete_korvane_dir does not repeat the check: it has to be made before that call.
Result<void> check_removal_confirmation(const fs::path& repo_root, std::string_view confirm_name) {
  const std::string expected = removal_confirmation_name(repo_root);
  if (confirm_name != expected) return fail("Confirmation name does not match. Expected \"" + expected + "\"");
  return {};
}

Result<void> delete_korvane_dir(const fs::path& repo_root) {
  const fs::path korvane_dir = repo_root / ".korvane";
  std::error_code error;
  // remove_all reports success for a missing path; the builder asked to delete a folder.
  if (!fs::exists(fs::symlink_status(korvane_dir, error))) {
    // symlink_status looks at the name itself, so a dangling link gets past this test and goes to
    // the remover. The fixed ENOENT gives a missing folder the system's usual wording.
    return fail("Failed to remove .korvane/: " + io_error_text(ENOENT));
  }
  // A worktree's .korvane is a link to the shared folder: never delete through one.
  if (auto removed = platform::remove_tree_no_follow(korvane_dir); !removed) {
    return fail("Failed to remove .korvane/: " + without_path_prefix(removed.error(), korvane_dir));
  }
  return {};
}

}  // namespace korvane::config
