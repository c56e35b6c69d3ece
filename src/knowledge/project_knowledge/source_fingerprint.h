// The project's source fingerprint: a digest of its top-level listing and its
// dependency manifests. A completed profile extraction or curator run stores it;
// a later one differs when the project's layout or a manifest has changed since.
#pragma once

#include <filesystem>
#include <string>

namespace korvane::project_knowledge {

// 64 lower-case hexadecimal digits of SHA-256 over "--structure--", one
// "d:<name>" or "f:<name>" line per top-level entry (sorted; the build and
// vendor folders, .git and .korvane left out), then one "--manifest:<name>--"
// block per known manifest with its bytes or "<absent>" (missing, a folder, a
// link, unreadable). Never fails, writes nothing.
std::string project_source_fingerprint(const std::filesystem::path& root);

}  // namespace korvane::project_knowledge
