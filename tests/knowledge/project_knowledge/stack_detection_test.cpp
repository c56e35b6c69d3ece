// Stack labels from root manifests, including the TOML ones.
#include "knowledge/project_knowledge/stack_detection.h"

#include <map>

#include <nlohmann/json.hpp>

#include "knowledge/project_knowledge/toml_document.h"
#include "temp_folder.h"

namespace korvane::project_knowledge {
namespace {

using StackDetectionTest = TempFolderTest;
using Labels = std::vector<std::string>;

// One project layout with the answer of all four detectors. The lists are compared with their
// order, and an empty optional means that no label may be given.
struct StackCase {
  const char* name;
  std::map<std::string, std::string> files;
  Labels languages;
  Labels frameworks;
  std::optional<std::string> test_runner;
  std::optional<std::string> ci_cd;
};

TEST_F(StackDetectionTest, LabelsFollowTheRules) {
  // The rows pin down which table a label may come from and which label wins. For typescript the
  // package must stand in devDependencies or a tsconfig.json must exist; vitest beats jest, and
  // jest beats the Cargo runner. Python names are compared without regard to case and reported
  // once: Django, django-rest-framework and poetry's django give a single django, followed by
  // fastapi and flask. A manifest that does not parse still proves its language by being there,
  // but gives no frameworks.
  const StackCase cases[] = {
      {"typescript only under dependencies is javascript",
       {{"package.json", R"({"dependencies":{"typescript":"5"}})"}},
       {"javascript"},
       {},
       {},
       {}},
      {"typescript from devDependencies and react",
       {{"package.json",
         R"({"devDependencies":{"typescript":"5","jest":"1","vitest":"1"},"dependencies":{"react":"18","@angular/core":"1"}})"}},
       {"typescript"},
       {"react", "angular"},
       "vitest",
       {}},
      {"invalid package.json", {{"package.json", "{"}, {"tsconfig.json", "{}"}}, {"typescript"}, {}, {}, {}},
      {"jest beats cargo test",
       {{"package.json", R"({"devDependencies":{"jest":"1"}})"}, {"Cargo.toml", "[package]\nname = \"x\"\n"}},
       {"javascript", "rust"},
       {},
       "jest",
       {}},
      {"tauri only from [dependencies]",
       {{"Cargo.toml", "[build-dependencies]\ntauri = \"1\"\n[dev-dependencies]\ntauri = \"1\"\n"}},
       {"rust"},
       {},
       "cargo-test",
       {}},
      {"tauri inline table",
       {{"Cargo.toml",
         "[dependencies]\nserde = { version = \"1\", features = [\"derive\"] }\ntauri = { version = \"2\" }\n"}},
       {"rust"},
       {"tauri"},
       "cargo-test",
       {}},
      {"django once from two requirements and poetry",
       {{"pyproject.toml",
         "[project]\nname = 'x'\ndependencies = [\n  \"Django>=4\",  # web\n  \"django-rest-framework\",\n  "
         "'FastAPI',\n]\n"
         "[tool.poetry.dependencies]\ndjango = \"*\"\nflask = \"*\"\n"}},
       {"python"},
       {"django", "fastapi", "flask"},
       {},
       {}},
      {"pytest from optional dependencies",
       {{"pyproject.toml", "[project.optional-dependencies]\ntest = [\"PyTest>=7\"]\n"}},
       {"python"},
       {},
       "pytest",
       {}},
      {"pytest in another poetry group does not count",
       {{"pyproject.toml", "[tool.poetry.group.dev.dependencies]\npytest = \"*\"\n"}, {"go.mod", "module x\n"}},
       {"python", "go"},
       {},
       "go-test",
       {}},
      {"unparsable pyproject still python",
       {{"pyproject.toml", "[project\ndependencies = [\"django\"]\n"}},
       {"python"},
       {},
       {},
       {}},
      {"rails and rspec", {{"Gemfile", "gem \"rails\"\ngem 'rspec-rails'\n"}}, {"ruby"}, {"rails"}, "rspec", {}},
      {"java and spring once",
       {{"pom.xml", "<x>org.springframework</x>"}, {"build.gradle", "org.springframework.boot"}},
       {"java"},
       {"spring"},
       {},
       {}},
      {"workflows file is not a folder", {{".github/workflows", ""}, {"Jenkinsfile", ""}}, {}, {}, {}, "jenkins"},
      {"manifests only in subfolders",
       {{"packages/a/package.json", "{}"}, {"crates/b/Cargo.toml", ""}},
       {},
       {},
       {},
       {}},
      {"the other languages in order",
       {{"composer.json", "{}"}, {"Package.swift", ""}, {"pubspec.yaml", ""}, {"App.sln", ""}, {"setup.py", ""}},
       {"python", "csharp", "dart", "swift", "php"},
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A manifest left from the last case would add its language to this one, so the folder starts
    // empty.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    for (const auto& [file, text] : c.files) put(file, text);
    EXPECT_EQ(detect_languages(root_), c.languages);
    EXPECT_EQ(detect_frameworks(root_), c.frameworks);
    EXPECT_EQ(detect_test_runner(root_), c.test_runner);
    EXPECT_EQ(detect_ci_cd(root_), c.ci_cd);
  }
}

// The files pile up from the weakest marker to the strongest, and each answer is given while the
// earlier ones still exist. Created in the opposite order, the later steps would prove nothing
// about rank.
TEST_F(StackDetectionTest, CiCdRowsInOrder) {
  put(".travis.yml", "");
  EXPECT_EQ(detect_ci_cd(root_), "travis-ci");
  put(".circleci/config.yml", "");
  EXPECT_EQ(detect_ci_cd(root_), "circleci");
  folder(".github/workflows");
  EXPECT_EQ(detect_ci_cd(root_), "github-actions");
}

// Covers the forms whose reading is easy to get wrong. The escaped letter becomes its two UTF-8
// bytes, and the single-quoted path keeps its backslash. The triple-quoted text loses the line
// break right after its opening, and a backslash at a line's end swallows the break and the indent
// after it, so its last line reads "line two".
TEST(TomlDocument, ReadsTheFormsManifestsUse) {
  auto document = parse_toml(
      "# comment\n"
      "title = \"a \\\"q\\\" \\u00e9\"\n"
      "'quoted key' = 'C:\\path'\n"
      "site.\"google.com\" = true\n"
      "text = \"\"\"\nline one\nline \\\n   two\"\"\"\n"
      "[[bin]]\nname = \"first\"\n[[bin]]\nname = \"second\"\n"
      "[tool.poetry.dependencies]\npython = \"^3.11\"\nnumber = 3 # trailing\nwhen = 1979-05-27 07:32:00Z\n");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ((*document)["title"], "a \"q\" \xC3\xA9");
  EXPECT_EQ((*document)["quoted key"], "C:\\path");
  EXPECT_EQ((*document)["site"]["google.com"], true);
  EXPECT_EQ((*document)["text"], "line one\nline two");
  // Each repeated double-bracket header appends a new table to one array, so the second name does
  // not clash with the first.
  EXPECT_EQ((*document)["bin"].size(), 2u);
  EXPECT_EQ((*document)["bin"][1]["name"], "second");
  // Numbers and dates come back as strings without the trailing comment, whereas the boolean above
  // is a real boolean.
  EXPECT_EQ((*document)["tool"]["poetry"]["dependencies"]["number"], "3");
  EXPECT_EQ((*document)["tool"]["poetry"]["dependencies"]["when"], "1979-05-27 07:32:00Z");
}

// Numbers and dates read as the manifest spells them, wherever they stand on their line.
TEST(TomlDocument, NumbersAndDatesKeepTheirSpelling) {
  // The key with two-byte letters and the leading byte order mark make byte offsets differ from
  // character columns, so a spelling cut out by the wrong count would come out shifted. The
  // literal with the mark is split because the f of first is a hex digit and would be read as part
  // of the escape. In the expected values a list of string pairs becomes a JSON object, and a
  // plain list of strings an array.
  const struct {
    const char* text;
    const char* key;
    nlohmann::json expected;
  } cases[] = {
      {"n = 1_000\n", "n", "1_000"},
      {"\"\xC3\xA9t\xC3\xA9\" = 0x1F # after a key of two-byte letters\n", "\xC3\xA9t\xC3\xA9", "0x1F"},
      {"list = [ +3, 2.5e3, -inf ]\n", "list", {"+3", "2.5e3", "-inf"}},
      {"inline = { day = 1979-05-27, at = 07:32:00 }\n", "inline", {{"day", "1979-05-27"}, {"at", "07:32:00"}}},
      {"\xEF\xBB\xBF"
       "first = 12\n",
       "first", "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto document = parse_toml(c.text);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ((*document)[c.key], c.expected);
  }
}

// Each text breaks one rule: an open string, header or array, a key given twice, a missing key,
// something left over after a value, and a byte that is not UTF-8. The parser must refuse the
// whole text and not return what it had read so far.
TEST(TomlDocument, RefusesBrokenText) {
  for (const char* text :
       {"a = \"unclosed\n", "[table\n", "a = 1\na = 2\n", "a = [1, 2\n", "= 3\n", "a = 1 b\n", "a = \"\xFF\"\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_toml(text));
  }
}

}  // namespace
}  // namespace korvane::project_knowledge
