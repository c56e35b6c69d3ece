// Stack labels from root manifests. A rule adds nothing when its file is
// missing, unreadable or does not parse.
#include "knowledge/project_knowledge/stack_detection.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/ascii_case.h"
#include "base/read_text_file.h"
#include "knowledge/project_knowledge/root_manifests.h"
#include "knowledge/project_knowledge/run_command.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Turns a project's root files into labels for its languages, frameworks, test runner and CI
// service. Some rules only ask whether a file exists and others look into parsed manifests, so a
// package.json that does not parse still gives a language but no framework. Languages and
// frameworks collect their matches in rule order, while the test runner and CI rules stop at the
// first, which makes their order a precedence. The lookup helpers answer a missing or oddly shaped
// step with null or false, so rules can chain them without checks.
bool has_key(const json& value, std::string_view key) { return value.is_object() && value.contains(key); }

// The value under a dotted path, null when any step is missing or not a table.
const json& at_path(const json& root, std::initializer_list<std::string_view> keys) {
  // Static because it is returned by reference; a local null would be gone by the time the caller
  // reads it.
  static const json kMissing;
  const json* node = &root;
  for (std::string_view key : keys) {
    // Checked before each step, since find by key is meant for objects. For {"project": {"name":
    // "x"}} and the path project, dependencies, the first step succeeds and the second returns the
    // shared null.
    if (!node->is_object()) return kMissing;
    auto found = node->find(key);
    if (found == node->end()) return kMissing;
    node = &*found;
  }
  return *node;
}

// The result refers into value and is no copy, so value must outlive it.
const json& member(const json& value, std::string_view key) { return at_path(value, {key}); }

// Every label here is ASCII, and no non-ASCII letter lower-cases into these
// letters, so ASCII lower-casing decides the prefixes as full lower-casing would.
bool lower_starts_with(const std::string& text, std::string_view prefix) {
  // The length check keeps the index below in range. The prefix must be given in lower case, as
  // only the text is folded: "Django>=4.2" matches "django", and so does any longer name that
  // begins with it.
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool any_string_starts_with(const json& array, std::string_view prefix) {
  if (!array.is_array()) return false;
  return std::any_of(array.begin(), array.end(), [&](const json& element) {
    return element.is_string() && lower_starts_with(element.get<std::string>(), prefix);
  });
}

// Keeps the first position of a label that two rules find, such as django listed both in the
// project table and in the Poetry table.
void append_once(std::vector<std::string>& list, std::string_view label) {
  if (std::find(list.begin(), list.end(), label) == list.end()) list.emplace_back(label);
}

}  // namespace

std::vector<std::string> detect_languages(const RootManifests& manifests) {
  const fs::path& root = manifests.root;
  std::vector<std::string> languages;
  if (path_exists(root / "package.json")) {
    bool typescript = path_exists(root / "tsconfig.json");
    // A tsconfig.json settles it; only without one is the parsed package.json asked, and there
    // only its devDependencies.
    if (!typescript && manifests.package_json) {
      typescript = has_key(member(*manifests.package_json, "devDependencies"), "typescript");
    }
    languages.emplace_back(typescript ? "typescript" : "javascript");
  }
  if (path_exists(root / "Cargo.toml")) languages.emplace_back("rust");
  // Any one of the three files is enough, and joining them in one condition keeps the label from
  // being added more than once.
  if (path_exists(root / "pyproject.toml") || path_exists(root / "requirements.txt") ||
      path_exists(root / "setup.py")) {
    languages.emplace_back("python");
  }
  if (path_exists(root / "go.mod")) languages.emplace_back("go");
  // These files carry the project's own name, so they are found by extension where the other rules
  // know a fixed name.
  if (has_file_with_extension(root, {"csproj", "sln"})) languages.emplace_back("csharp");
  if (path_exists(root / "Gemfile")) languages.emplace_back("ruby");
  if (path_exists(root / "pom.xml") || path_exists(root / "build.gradle")) languages.emplace_back("java");
  if (path_exists(root / "pubspec.yaml")) languages.emplace_back("dart");
  if (path_exists(root / "Package.swift")) languages.emplace_back("swift");
  if (path_exists(root / "composer.json")) languages.emplace_back("php");
  return languages;
}

std::vector<std::string> detect_frameworks(const RootManifests& manifests) {
  std::vector<std::string> frameworks;
  if (const auto& package = manifests.package_json) {
    const json& dependencies = member(*package, "dependencies");
    const json& dev_dependencies = member(*package, "devDependencies");
    // The order of this table is the order of the labels: a package that lists next before react
    // still gives react, then next. Key and label differ for Angular only.
    static constexpr std::pair<std::string_view, std::string_view> kPackages[] = {
        {"react", "react"},           {"next", "next"},    {"remix", "remix"}, {"vue", "vue"},
        {"@angular/core", "angular"}, {"svelte", "svelte"}};
    for (const auto& [key, label] : kPackages) {
      // Testing both tables in one condition gives a single label when a package stands in both.
      if (has_key(dependencies, key) || has_key(dev_dependencies, key)) frameworks.emplace_back(label);
    }
  }
  if (const auto& cargo = manifests.cargo_toml) {
    if (has_key(member(*cargo, "dependencies"), "tauri")) frameworks.emplace_back("tauri");
  }
  if (const auto& pyproject = manifests.pyproject_toml) {
    static constexpr std::string_view kPython[] = {"django", "flask", "fastapi"};
    const json& requirements = at_path(*pyproject, {"project", "dependencies"});
    if (requirements.is_array()) {
      for (const json& element : requirements) {
        if (!element.is_string()) continue;
        for (std::string_view label : kPython) {
          // The entries are requirement strings that start with the package name, so a prefix test
          // finds it in front of extras and versions: "Flask[async]>=3" gives flask.
          if (lower_starts_with(element.get<std::string>(), label)) {
            append_once(frameworks, label);
            // One requirement names one package, so the search ends at the first label that fits.
            break;
          }
        }
      }
    }
    // Poetry keeps its dependencies as a table keyed by package name, so an exact key test
    // replaces the prefix test used above.
    const json& poetry = at_path(*pyproject, {"tool", "poetry", "dependencies"});
    for (std::string_view label : kPython) {
      if (has_key(poetry, label)) append_once(frameworks, label);
    }
  }
  if (const auto& gemfile = manifests.gemfile) {
    // Both quote styles are searched as plain text with exactly one space after gem; a version
    // after the name does not matter.
    if (gemfile->find("gem 'rails'") != std::string::npos || gemfile->find("gem \"rails\"") != std::string::npos) {
      frameworks.emplace_back("rails");
    }
  }
  // These two are not among the shared manifests and are read here as text. The break below keeps
  // a project with both from getting the label twice.
  for (const char* manifest : {"pom.xml", "build.gradle"}) {
    auto text = read_text_file(manifests.root / manifest);
    if (text &&
        (text->find("spring-boot") != std::string::npos || text->find("org.springframework") != std::string::npos)) {
      frameworks.emplace_back("spring");
      break;
    }
  }
  return frameworks;
}

std::optional<std::string> detect_test_runner(const RootManifests& manifests) {
  const fs::path& root = manifests.root;
  if (const auto& package = manifests.package_json) {
    const json& dev_dependencies = member(*package, "devDependencies");
    // With several runners installed the earlier one wins, so vitest is reported over jest.
    for (const char* runner : {"vitest", "jest", "mocha", "playwright", "cypress"}) {
      if (has_key(dev_dependencies, runner)) return runner;
    }
  }
  if (const auto& pyproject = manifests.pyproject_toml) {
    // Being a prefix test, this also takes a plugin such as pytest-cov as a sign of pytest.
    bool pytest = any_string_starts_with(at_path(*pyproject, {"project", "dependencies"}), "pytest");
    const json& optional = at_path(*pyproject, {"project", "optional-dependencies"});
    if (optional.is_object()) {
      // Each group holds its own list, as in {"test": ["pytest>=8"]}; after a hit the remaining
      // lists are no longer searched.
      for (const auto& [group, list] : optional.items()) pytest = pytest || any_string_starts_with(list, "pytest");
    }
    pytest = pytest || has_key(at_path(*pyproject, {"tool", "poetry", "dependencies"}), "pytest") ||
             has_key(at_path(*pyproject, {"tool", "poetry", "dev-dependencies"}), "pytest");
    if (pytest) return "pytest";
  }
  // Reached only when neither package.json nor pyproject.toml named a runner: a project with jest
  // and a Cargo.toml reports jest.
  if (path_exists(root / "Cargo.toml")) return "cargo-test";
  if (path_exists(root / "go.mod")) return "go-test";
  // A plain text search, so a gem such as rspec-rails counts as well.
  if (manifests.gemfile && manifests.gemfile->find("rspec") != std::string::npos) return "rspec";
  return std::nullopt;
}

// Reads all root manifests anew on each call; a caller that needs several detectors does better to
// read them once and pass them on.
std::vector<std::string> detect_languages(const fs::path& root) { return detect_languages(read_root_manifests(root)); }

std::vector<std::string> detect_frameworks(const fs::path& root) {
  return detect_frameworks(read_root_manifests(root));
}

std::optional<std::string> detect_test_runner(const fs::path& root) {
  return detect_test_runner(read_root_manifests(root));
}

std::optional<std::string> detect_ci_cd(const fs::path& root) {
  std::error_code error;
  // The folder alone decides, even with no workflow in it, and it outranks the files below.
  if (fs::is_directory(root / ".github" / "workflows", error)) return "github-actions";
  static constexpr std::pair<const char*, const char*> kFiles[] = {{".gitlab-ci.yml", "gitlab-ci"},
                                                                   {"Jenkinsfile", "jenkins"},
                                                                   {".circleci/config.yml", "circleci"},
                                                                   {"bitbucket-pipelines.yml", "bitbucket"},
                                                                   {".travis.yml", "travis-ci"}};
  for (const auto& [file, label] : kFiles) {
    if (fs::is_regular_file(root / file, error)) return label;
  }
  return std::nullopt;
}

}  // namespace korvane::project_knowledge
