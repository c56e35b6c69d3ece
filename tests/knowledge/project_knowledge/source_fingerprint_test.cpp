// The project fingerprint against its canonical description built here byte by
// byte, and what changes it and what does not.
#include "knowledge/project_knowledge/source_fingerprint.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/digest/sha256_hex.h"
#include "temp_folder.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;

// This order is part of the digest, because the manifest blocks follow it and not the sorted order
// of the lines. Moving a name here changes every expected value.
const std::vector<std::string> kManifestOrder{"package.json",     "pnpm-workspace.yaml",
                                              "Cargo.toml",       "pyproject.toml",
                                              "requirements.txt", "setup.py",
                                              "go.mod",           "Gemfile",
                                              "pom.xml",          "build.gradle",
                                              "build.gradle.kts", "composer.json"};

// The digest of the description: the header, the given lines (already sorted),
// then each manifest's block with the given bytes or "<absent>".
std::string described(const std::vector<std::string>& sorted_lines,
                      const std::map<std::string, std::string>& manifests = {}) {
  // For a root with src and README.md the text begins with the structure header, then d:src and
  // f:README.md each on a line, then the header of package.json followed by its content or the
  // absent mark. Nothing is added after a manifest's bytes, so the next header follows them
  // directly.
  std::string bytes = "--structure--\n";
  for (const auto& line : sorted_lines) bytes += line + "\n";
  for (const auto& name : kManifestOrder) {
    bytes += "--manifest:" + name + "--\n";
    // An empty manifest adds nothing after its header while a missing one adds the absent mark.
    // That is why creating an empty go.mod changes the digest.
    const auto found = manifests.find(name);
    bytes += found == manifests.end() ? std::string("<absent>") : found->second;
  }
  return digest::sha256_hex(bytes).value();
}

using SourceFingerprintTest = TempFolderTest;

TEST_F(SourceFingerprintTest, ASmallRootDigestsItsCanonicalDescription) {
  folder("src");
  put("README.md", "# Shop\n");
  const std::string print = project_source_fingerprint(root_);
  EXPECT_EQ(print, described({"d:src", "f:README.md"}));
  // SHA-256 has 32 bytes, which makes 64 lowercase hex digits.
  EXPECT_EQ(print.size(), 64u);
  EXPECT_EQ(print.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(project_source_fingerprint(root_), print) << "unchanged project, same text";
}

// An empty folder, a missing one and a plain file all give the same description: no lines and
// every manifest absent. The fingerprint therefore cannot tell these apart and reports no error
// for them.
TEST_F(SourceFingerprintTest, AnEmptyAndAnUnlistableFolderDescribeNoLines) {
  const std::string empty = described({});
  EXPECT_EQ(project_source_fingerprint(root_), empty);
  EXPECT_EQ(project_source_fingerprint(root_ / "missing"), empty);
  put("not-a-folder", "x");
  EXPECT_EQ(project_source_fingerprint(root_ / "not-a-folder"), empty);
}

TEST_F(SourceFingerprintTest, ExcludedNamesAreLeftOutAndOtherHiddenNamesCount) {
  for (const char* name : {"dist", ".git", "build", ".next", "target", "vendor", ".korvane", "node_modules"}) {
    folder(name);
  }
  put("build/out.o", "x");
  folder(".github");
  put(".env", "KEY=1");
  // Exact names only: another case or a near name is listed.
  folder("Dist");
  // This name begins with an excluded one, so matching by prefix would wrongly drop it.
  put("vendor.txt", "x");
  EXPECT_EQ(project_source_fingerprint(root_), described({"d:.github", "d:Dist", "f:.env", "f:vendor.txt"}));
}

// Whole lines are sorted, prefix included, so folders come before files. Among the files A (0x41)
// precedes the underscore (0x5F), which precedes a (0x61), and the first byte of the accented name
// (0xC3) comes last; a sort by locale would give another order.
TEST_F(SourceFingerprintTest, LinesSortByBytesAndLinksAreFollowedForTheirKind) {
  folder("zeta");
  put("Alpha", "x");
  put("alpha", "x");
  put("_under", "x");
  put("\xc3\xa9t\xc3\xa9", "x");  // "été": its bytes sort after ASCII
  // A link to a folder is listed as a folder, and a link whose target is missing falls back to a
  // file line.
  fs::create_directory_symlink(root_ / "zeta", root_ / "to-folder");
  fs::create_symlink(root_ / "gone", root_ / "broken");
  EXPECT_EQ(project_source_fingerprint(root_),
            described({"d:to-folder", "d:zeta", "f:Alpha", "f:_under", "f:alpha", "f:broken", "f:\xc3\xa9t\xc3\xa9"}));
}

TEST_F(SourceFingerprintTest, ManifestsAreDigestedRawInTheirListOrder) {
  std::map<std::string, std::string> manifests;
  for (std::size_t i = 0; i < kManifestOrder.size(); ++i) {
    // Every manifest gets its own content, so two blocks in the wrong order would show, and the
    // CRLF ending would show any conversion of line ends.
    manifests[kManifestOrder[i]] = "content " + std::to_string(i) + "\r\n";
    put(kManifestOrder[i], manifests[kManifestOrder[i]]);
  }
  std::vector<std::string> lines;
  for (const auto& name : kManifestOrder) lines.push_back("f:" + name);
  // The lines go in byte order, with Cargo.toml before package.json, while the blocks keep the
  // list order, with package.json first.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(project_source_fingerprint(root_), described(lines, manifests));
}

// The listing and the manifest blocks treat links differently: the linked package.json still has
// its file line, but its content is not read and its block says absent. The target lives in a
// second temporary folder so that it adds no line of its own.
TEST_F(SourceFingerprintTest, AManifestThatIsAFolderOrALinkIsAbsent) {
  support::TempFolder outside;
  support::write_text(outside.path() / "package.json", "{}");
  folder("go.mod");
  fs::create_symlink(outside.path() / "package.json", root_ / "package.json");
  // Present but empty, this manifest is the contrast to the two absent ones: its block has no
  // bytes and no absent mark.
  put("Cargo.toml", "");
  EXPECT_EQ(project_source_fingerprint(root_),
            described({"d:go.mod", "f:Cargo.toml", "f:package.json"}, {{"Cargo.toml", ""}}));
}

TEST_F(SourceFingerprintTest, WhatChangesTheFingerprintAndWhatDoesNot) {
  folder("src");
  put("src/main.rs", "fn main() {}\n");
  put("package.json", "{\n}\n");
  const std::string base = project_source_fingerprint(root_);

  // Edits below the top level and new excluded folders must leave the digest alone. Any other
  // change to the top-level names, or to a manifest's bytes, must show, even a change of line ends
  // alone.
  const struct {
    const char* change;
    std::function<void(const fs::path&)> apply;
    bool changes;
  } cases[] = {
      {"a file inside a folder edited", [](const fs::path& r) { support::write_text(r / "src/main.rs", "edited"); },
       false},
      {"node_modules created", [](const fs::path& r) { fs::create_directories(r / "node_modules/x"); }, false},
      {"dist created", [](const fs::path& r) { fs::create_directories(r / "dist"); }, false},
      {"a top-level file added", [](const fs::path& r) { support::write_text(r / "LICENSE", "x"); }, true},
      {"a top-level folder renamed", [](const fs::path& r) { fs::rename(r / "src", r / "lib"); }, true},
      {"a top-level folder deleted", [](const fs::path& r) { fs::remove_all(r / "src"); }, true},
      {"a manifest's line ends converted",
       [](const fs::path& r) { support::write_text(r / "package.json", "{\r\n}\r\n"); }, true},
      {"a manifest emptied", [](const fs::path& r) { support::write_text(r / "package.json", ""); }, true},
      {"an absent manifest created empty", [](const fs::path& r) { support::write_text(r / "go.mod", ""); }, true},
      {"a manifest replaced by a folder",
       [](const fs::path& r) {
         // Both parts of the description change here: the line turns from f to d and the block
         // from the file's bytes to the absent mark.
         fs::remove(r / "package.json");
         fs::create_directory(r / "package.json");
       },
       true},
  };
  for (const auto& c : cases) {
    // Each change works on a fresh copy, so no case sees the effect of the one before.
    support::TempFolder copy;
    fs::copy(root_, copy.path(), fs::copy_options::recursive);
    // The copy must match the base before it is changed. This also shows that the folder's own
    // path is not part of the fingerprint, and it leaves the applied change as the cause of any
    // difference.
    ASSERT_EQ(project_source_fingerprint(copy.path()), base) << c.change;
    c.apply(copy.path());
    EXPECT_EQ(project_source_fingerprint(copy.path()) != base, c.changes) << c.change;
  }
}

TEST_F(SourceFingerprintTest, AFileReplacedByAFolderOfItsNameTurnsItsLineFromFToD) {
  // The name is not a manifest's, so the prefix of its line is all that can differ.
  put("docs", "x");
  EXPECT_EQ(project_source_fingerprint(root_), described({"f:docs"}));
  fs::remove(root_ / "docs");
  folder("docs");
  EXPECT_EQ(project_source_fingerprint(root_), described({"d:docs"}));
}

}  // namespace
}  // namespace korvane::project_knowledge
