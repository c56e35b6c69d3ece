// The fingerprint's canonical description and its digest.
#include "knowledge/project_knowledge/source_fingerprint.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "base/digest/sha256_hex.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;

// Writes a project's top-level names and the bytes of its known manifests into one text and hashes
// it; other files count by name only. The same tree must always give the same text, so the listing
// is sorted and the manifests follow the order of their array. Editing either array or a marker
// can change the digest of an unchanged project and so make its stored results stale.
constexpr std::array<std::string_view, 8> kFingerprintSkipped{"dist",   ".git",   "build",    ".next",
                                                              "target", "vendor", ".korvane", "node_modules"};

constexpr std::array<std::string_view, 12> kFingerprintManifests{"package.json",     "pnpm-workspace.yaml",
                                                                 "Cargo.toml",       "pyproject.toml",
                                                                 "requirements.txt", "setup.py",
                                                                 "go.mod",           "Gemfile",
                                                                 "pom.xml",          "build.gradle",
                                                                 "build.gradle.kts", "composer.json"};

std::vector<std::string> structure_lines(const fs::path& root) {
  std::vector<std::string> lines;
  std::error_code error;
  fs::directory_iterator entries(root, error);
  if (error) return lines;
  // Stepping with an error code avoids the exception a range-based loop could throw; if the
  // listing breaks off, the entries read so far are kept.
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) break;
    const std::string name = sanitize_utf8(entry->path().filename().string());
    if (std::find(kFingerprintSkipped.begin(), kFingerprintSkipped.end(), name) != kFingerprintSkipped.end()) continue;
    std::error_code kind_error;
    // Links are followed: a link to a folder is a folder, a broken one a file.
    const bool folder = fs::is_directory(entry->path(), kind_error);
    // The prefix makes a file replaced by a folder of the same name change the digest.
    lines.push_back((folder ? "d:" : "f:") + name);
  }
  // Directory iteration has no specified order, so without the sort an unchanged folder could give
  // another digest.
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

std::string project_source_fingerprint(const fs::path& root) {
  std::string description = "--structure--\n";
  for (const auto& line : structure_lines(root)) description += line + "\n";
  for (const std::string_view manifest : kFingerprintManifests) {
    description += "--manifest:" + std::string(manifest) + "--\n";
    // A link is read as absent: a committed link must not reach outside the project.
    auto bytes = read_file_bytes(root / manifest);
    // The word keeps a missing manifest apart from an empty one, which adds no bytes after its
    // heading.
    description += bytes ? *bytes : std::string("<absent>");
  }
  // If the digest cannot be made, the caller gets an empty string.
  return digest::sha256_hex(description).value_or(std::string());
}

}  // namespace korvane::project_knowledge
