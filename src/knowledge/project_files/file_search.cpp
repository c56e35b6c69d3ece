// Scoring works on the lowered texts, where the rules find their offsets; each
// offset is then mapped back to the original path, so the front end highlights
// the right bytes also when lowering changed a character's length.
#include "knowledge/project_files/file_search.h"

#include <algorithm>
#include <system_error>

#include "base/utf8.h"
#include "knowledge/project_files/lowered_text.h"
#include "knowledge/project_files/project_entries.h"

namespace korvane::project_files {
namespace {

namespace fs = std::filesystem;

// Ranks a project's files against a typed query and returns the best few. search_project_files
// resolves the root, loads the ignore rules and starts walk, which descends depth first and passes
// files to score_file_match. Scoring tries the strictest rule first and stops at the first that
// fits, so the gaps between these constants keep a weaker kind of match below a stronger one.
// Sorting and cutting happen only after the whole walk, because a late file may score highest.
constexpr std::uint32_t kExactName = 1000;
constexpr std::uint32_t kNamePrefix = 800;
constexpr std::uint32_t kInName = 600;
constexpr std::uint32_t kInPath = 400;
// This is a ceiling: scattered_score subtracts from it, so a scattered match stays below kInPath
// however close its characters are.
constexpr std::uint32_t kScattered = 200;

// Every original byte of the characters that lowered bytes [begin, end) came from.
std::vector<std::size_t> original_range(const LoweredText& lowered, std::size_t begin, std::size_t end) {
  std::vector<std::size_t> offsets;
  // The range must not be empty, since end - 1 is read. A partly matched character is covered
  // whole: U+0130 lowers to "i" plus a combining dot, so matching just the "i" yields both of its
  // original bytes.
  for (std::size_t at = lowered.origin_begin[begin]; at < lowered.origin_end[end - 1]; ++at) offsets.push_back(at);
  return offsets;
}

// Each query character's first occurrence after the previous one, as original
// offsets; none when one is missing.
std::optional<std::vector<std::size_t>> scattered_offsets(const LoweredText& path, std::string_view query) {
  std::vector<std::size_t> offsets;
  std::size_t from = 0;
  std::size_t pos = 0;
  while (pos < query.size()) {
    const auto decoded = decode_utf8_char(query, pos);
    const std::size_t length = decoded ? decoded->length : 1;
    // UTF-8 never matches a character's encoding in the middle of another's.
    const std::size_t found = path.text.find(query.substr(pos, length), from);
    if (found == std::string::npos) return std::nullopt;
    const std::size_t original = path.origin_begin[found];
    // Two query characters can come from one original character, as with the lowered U+0130.
    // Skipping the repeat keeps the offsets strictly ascending, which the unsigned subtraction in
    // scattered_score relies on.
    if (offsets.empty() || offsets.back() != original) offsets.push_back(original);
    // Continuing after the match keeps the query's order and stops one path character from serving
    // two equal query characters.
    from = found + length;
    pos += length;
  }
  return offsets;
}

// Each byte skipped between neighbouring offsets costs 2 points. For "smn" in "src/main.cpp" the
// offsets are 0, 4 and 7, so 3 + 2 skipped bytes cost 10 and the score is 190. The result never
// drops below 1, and the loop ends once the penalty reaches the ceiling.
std::uint32_t scattered_score(const std::vector<std::size_t>& offsets) {
  std::uint64_t penalty = 0;
  for (std::size_t i = 1; i < offsets.size() && penalty < kScattered; ++i)
    penalty += 2 * static_cast<std::uint64_t>(offsets[i] - offsets[i - 1] - 1);
  return penalty >= kScattered - 1 ? 1 : kScattered - static_cast<std::uint32_t>(penalty);
}

void walk(const fs::path& root, const fs::path& folder, const std::vector<std::string>& components,
          const std::optional<gitignore::GitignoreMatcher>& matcher, std::string_view query,
          std::vector<FileMatch>& matches) {
  auto shown = shown_entries(root, folder, components, matcher);
  // A folder that cannot be listed is passed over, and the rest of the search goes on.
  if (!shown) return;
  for (const auto& item : *shown) {
    if (item.entry.is_dir) {
      std::vector<std::string> deeper = components;
      // The raw bytes are used to descend, because the cleaned name in item.entry may not exist on
      // disk. Linked folders are not among the shown entries, so the recursion cannot loop through
      // them.
      deeper.push_back(item.raw_name);
      walk(root, folder / item.raw_name, deeper, matcher, query, matches);
    } else if (auto match = score_file_match(query, item.entry.name, item.entry.path)) {
      matches.push_back(std::move(*match));
    }
  }
}

}  // namespace

std::optional<FileMatch> score_file_match(std::string_view query, std::string_view name, std::string_view path) {
  if (query.empty() || !path.ends_with(name)) return std::nullopt;
  const LoweredText lowered_path = lower_case_mapped(path);
  // Lowering needs valid UTF-8, and the query, unlike name and path, is not promised to be that.
  const std::string lowered_query = lower_case(sanitize_utf8(query));
  // This offset counts original bytes, so it has to be translated before it can cut the lowered
  // text. In a path made of the Kelvin sign, "/" and "a", the name starts at byte 4, but
  // origin_begin is 0, 3, 4 and the lowered name starts at 2. The binary search works because
  // origin_begin never decreases.
  const std::size_t name_start = path.size() - name.size();
  // Lowering is per character, so the lowered name is a suffix of the lowered path.
  const std::size_t lowered_name_start = static_cast<std::size_t>(
      std::lower_bound(lowered_path.origin_begin.begin(), lowered_path.origin_begin.end(), name_start) -
      lowered_path.origin_begin.begin());
  const std::string_view lowered_name = std::string_view(lowered_path.text).substr(lowered_name_start);

  FileMatch match{std::string(name), std::string(path), {}, 0};
  const std::size_t length = lowered_query.size();
  // The name is tested before the path, so a query found in both gets the higher score and the
  // highlight falls on the name.
  if (lowered_name == lowered_query) {
    match.score = kExactName;
    for (std::size_t at = name_start; at < path.size(); ++at) match.match_indices.push_back(at);
  } else if (lowered_name.starts_with(lowered_query)) {
    match.score = kNamePrefix;
    match.match_indices = original_range(lowered_path, lowered_name_start, lowered_name_start + length);
  } else if (const auto in_name = lowered_name.find(lowered_query); in_name != std::string_view::npos) {
    match.score = kInName;
    const std::size_t begin = lowered_name_start + in_name;
    match.match_indices = original_range(lowered_path, begin, begin + length);
  } else if (const auto in_path = lowered_path.text.find(lowered_query); in_path != std::string::npos) {
    // The hit may lie in the folders or run across a slash: "src/ma" in "src/main.cpp" lands here.
    match.score = kInPath;
    match.match_indices = original_range(lowered_path, in_path, in_path + length);
  } else {
    auto offsets = scattered_offsets(lowered_path, lowered_query);
    if (!offsets) return std::nullopt;
    match.score = scattered_score(*offsets);
    match.match_indices = std::move(*offsets);
  }
  return match;
}

std::vector<FileMatch> search_project_files(const fs::path& root, std::string_view query) {
  std::vector<FileMatch> matches;
  if (query.empty()) return matches;
  std::error_code error;
  // The ignore check compares paths as text, so the walk starts from the resolved root. A root
  // that cannot be resolved gives no matches.
  const fs::path real_root = fs::canonical(root, error);
  if (error) return matches;
  const auto matcher = gitignore::load_gitignore_matcher(real_root);
  walk(real_root, real_root, {}, matcher, query, matches);
  std::stable_sort(matches.begin(), matches.end(),
                   [](const FileMatch& a, const FileMatch& b) { return a.score > b.score; });
  if (matches.size() > kSearchResultLimit) matches.resize(kSearchResultLimit);
  return matches;
}

}  // namespace korvane::project_files
