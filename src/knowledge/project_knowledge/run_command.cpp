// Run-command evidence, strongest first: package scripts, a Cargo manifest,
// a Makefile target, then a Python entry point. Unreadable files are simply no evidence.
#include "knowledge/project_knowledge/run_command.h"

#include <system_error>

#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "knowledge/project_knowledge/root_manifests.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;

// Tries the kinds of evidence in a fixed order and returns the first hit, so a project with both a
// dev script and a Makefile gets the script. Both public overloads end in run_command_from and
// differ only in whether package.json is already parsed. A helper beside them looks for files by
// extension.
std::optional<std::string> package_script_command(const fs::path& dir, const std::optional<nlohmann::json>& document) {
  if (!document || !document->is_object()) return std::nullopt;
  auto scripts = document->find("scripts");
  if (scripts == document->end() || !scripts->is_object()) return std::nullopt;
  // The order is the precedence: dev wins over start. Only the script's name is checked, not what
  // it runs.
  for (std::string_view script : {"dev", "start", "serve"}) {
    if (!scripts->contains(script)) continue;
    std::string manager;
    // pnpm and yarn take a script by its bare name, while npm does so here only for start: dev
    // becomes "pnpm dev" beside a pnpm lock file and "npm run dev" beside none. With both lock
    // files, pnpm wins.
    if (path_exists(dir / "pnpm-lock.yaml"))
      manager = "pnpm";
    else if (path_exists(dir / "yarn.lock"))
      manager = "yarn";
    else if (script == "start")
      manager = "npm";
    else
      manager = "npm run";
    return manager + " " + std::string(script);
  }
  return std::nullopt;
}

std::optional<std::string> make_target_command(const fs::path& dir) {
  auto text = read_text_file(dir / "Makefile");
  if (!text) return std::nullopt;
  const std::vector<std::string_view> lines = split_lines(*text);
  // Targets form the outer loop so that their order outranks the order in the file: with serve on
  // the first line and run further down, the answer is "make run".
  for (std::string_view target : {"run", "dev", "serve"}) {
    for (std::string_view line : lines) {
      // The colon must follow the name directly, which keeps "run-tests:" from passing as run.
      if (line.starts_with(target) && line.substr(target.size()).starts_with(':')) {
        return "make " + std::string(target);
      }
    }
  }
  return std::nullopt;
}

// A Python project: Django's manage.py, else an entry script beside one of
// Python's manifests. A bare manifest names no command: nothing is guessed.
std::optional<std::string> python_command(const fs::path& dir) {
  std::error_code error;
  if (fs::is_regular_file(dir / "manage.py", error)) return "python manage.py runserver";
  bool manifest = false;
  for (std::string_view name : {"pyproject.toml", "requirements.txt", "setup.py", "Pipfile"}) {
    // Once one manifest is found, the short circuit skips the remaining lookups.
    manifest = manifest || path_exists(dir / name);
  }
  if (!manifest) return std::nullopt;
  for (std::string_view script : {"main.py", "app.py", "run.py"}) {
    if (fs::is_regular_file(dir / script, error)) return "python " + std::string(script);
  }
  return std::nullopt;
}

std::optional<std::string> run_command_from(const fs::path& dir, const std::optional<nlohmann::json>& package_json) {
  if (auto command = package_script_command(dir, package_json)) return command;
  // The file's presence is enough, so a Cargo.toml that does not parse still gives this command.
  if (path_exists(dir / "Cargo.toml")) return "cargo run";
  if (auto command = make_target_command(dir)) return command;
  return python_command(dir);
}

}  // namespace

std::optional<std::string> detect_run_command(const RootManifests& manifests) {
  return run_command_from(manifests.root, manifests.package_json);
}

std::optional<std::string> detect_run_command(const fs::path& dir) {
  return run_command_from(dir, read_package_json(dir));
}

bool has_file_with_extension(const fs::path& dir, std::initializer_list<std::string_view> extensions) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return false;
  for (const auto& entry : entries) {
    std::error_code kind_error;
    if (!entry.is_regular_file(kind_error)) continue;
    const fs::path name = entry.path().filename();
    const std::string extension = name.extension().string();
    // A name without an extension gives an empty text and one ending in a dot gives just ".", so
    // neither has anything to compare after the dot.
    if (extension.size() < 2) continue;
    for (std::string_view wanted : extensions) {
      if (std::string_view(extension).substr(1) == wanted) return true;
    }
  }
  return false;
}

}  // namespace korvane::project_knowledge
