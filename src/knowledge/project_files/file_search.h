// The quick-open search: every shown file of the project scored against the
// query by its name and path, letter case ignored (Unicode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::project_files {

inline constexpr std::size_t kSearchResultLimit = 20;

struct FileMatch {
  std::string name;
  std::string path;
  // Ascending byte offsets into `path` (the original text, not its lowered form).
  std::vector<std::size_t> match_indices;
  std::uint32_t score = 0;
  bool operator==(const FileMatch&) const = default;
};

// The match of one file whose project path `path` ends with `name` (both
// valid UTF-8); none when the query's characters do not all occur in order.
std::optional<FileMatch> score_file_match(std::string_view query, std::string_view name, std::string_view path);

// The best 20 matches of the walk, highest score first, equal scores in walk
// order. An empty query matches nothing.
std::vector<FileMatch> search_project_files(const std::filesystem::path& root, std::string_view query);

}  // namespace korvane::project_files
