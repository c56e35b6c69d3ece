// Resolving a review scope by its kind, then the common tail that keeps only
// the paths naming something in the checkout and counts the files covered.
#include "pipeline/stage_pipeline/review_scope/review_scope.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/review_scope/review_git.h"
#include "pipeline/stage_pipeline/review_scope/scope_paths.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;

// Turns each kind of review scope into paths and a description, then measures the result against
// the files of the checkout. resolve_review_scope picks a taxonomy loader, lets resolve_by_kind
// dispatch to one resolver, and passes the outcome to keep_paths_in_checkout. The resolvers report
// bad input as errors, whereas the final step cannot fail and falls back to a simpler count.
// Descriptions are written before paths are dropped, so they tell what was asked for.
Result<ResolvedReviewScope> resolve_cell(const records::ScopeCell& cell, const TaxonomyLoader& load) {
  const auto taxonomy = KORVANE_TRY(load());
  // A loader error has already returned above; this is the case of a load that succeeded and found
  // no taxonomy.
  if (!taxonomy)
    return fail("No review taxonomy exists yet, so the area key '" + cell.area +
                "' cannot be resolved. Run the curator bootstrap to generate the area map, then retry.");
  auto area = std::find_if(taxonomy->areas.begin(), taxonomy->areas.end(),
                           [&](const records::Area& candidate) { return candidate.key == cell.area; });
  if (area == taxonomy->areas.end())
    return fail("Unknown review area key '" + cell.area +
                "'. Check the key against the curator taxonomy \u2014 it must match an existing area's immutable "
                "key, not its display name.");
  if (area->status == records::AreaStatus::retired)
    return fail("Review area '" + cell.area +
                "' is retired and is not a review target; retired areas are kept for history only. Pick an "
                "active area.");
  const auto& excluded = area->excluded_lenses;
  if (std::find(excluded.begin(), excluded.end(), cell.lens) != excluded.end())
    return fail("The '" + cell.lens + "' lens is excluded for area '" + cell.area +
                "' in the curator taxonomy, so this lens-by-area combination is deliberately not a review target.");
  // The area's paths are taken as stored, without normalising; ScopePrefixes later ignores their
  // trailing slashes.
  return ResolvedReviewScope{
      .paths = area->paths,
      .description = "Reviewing area '" + area->key + "' (" + area->name + ") under the " + cell.lens + " lens."};
}

// Blank entries are dropped but repeats stay: "src\a", " " and "docs/" become "src/a" and "docs/",
// described as 2 explicit paths. That number is not updated if one of them turns out to name
// nothing in the checkout.
ResolvedReviewScope resolve_paths(const records::ScopePaths& given) {
  ResolvedReviewScope resolved;
  for (const auto& path : given.paths) {
    std::string normalized = normalize_listed_path(path);
    if (!normalized.empty()) resolved.paths.push_back(std::move(normalized));
  }
  resolved.description = resolved.paths.empty() ? "Reviewing an explicit path set (no paths given)."
                                                : "Reviewing " + std::to_string(resolved.paths.size()) +
                                                      " explicit path(s): " + join_texts(resolved.paths, ", ") + ".";
  return resolved;
}

// Confirms the tag first, so an unknown one gets a message with recent tags as a hint instead of a
// bare git diff error.
Result<ResolvedReviewScope> resolve_release(const records::ScopeRelease& release, const fs::path& git_folder,
                                            const worktree::GitTimeLimits& limits) {
  const std::string& tag = release.release;
  // A tag must never reach git as one of its options.
  if (tag.starts_with("-")) return fail("Invalid release tag '" + tag + "': a tag name must not begin with \"-\"");
  const std::string listed =
      KORVANE_TRY(run_git_capture(git_folder, {"tag", "--list", "--end-of-options", tag}, limits));
  // git tag --list succeeds with empty output when nothing matches, so the text has to be tested,
  // not the exit status.
  if (trim_white_space(listed).empty()) {
    const auto tags = KORVANE_TRY(list_recent_release_tags(git_folder, limits));
    const std::string hint =
        tags.empty() ? "This project has no git tags yet." : "Recent tags: " + join_texts(tags, ", ") + ".";
    return fail("Unknown release tag '" + tag + "'. " + hint);
  }
  // The range compares the tag with HEAD, so uncommitted edits are not included. Files deleted
  // since the tag are listed too and drop out later, when the paths are checked against the
  // checkout.
  return ResolvedReviewScope{.paths = KORVANE_TRY(git_path_list(
                                 git_folder, {"diff", "--name-only", "--end-of-options", tag + "..HEAD"}, limits)),
                             .description = "Reviewing files changed since release " + tag + "."};
}

// The empty pretty format suppresses commit headers so that only file names and blank lines
// remain, and git_path_list skips the blanks and repeats. Both dates are joined to their option
// with "=", so a value beginning with "-" stays part of that option.
Result<ResolvedReviewScope> resolve_time_window(const records::ScopeTimeWindow& window, const fs::path& git_folder,
                                                const worktree::GitTimeLimits& limits) {
  return ResolvedReviewScope{
      .paths = KORVANE_TRY(git_path_list(
          git_folder, {"log", "--since=" + window.from, "--until=" + window.to, "--name-only", "--pretty=format:"},
          limits)),
      .description = "Reviewing files changed between " + window.from + " and " + window.to + "."};
}

Result<ResolvedReviewScope> resolve_by_kind(const fs::path& git_folder, const records::ReviewScope& scope,
                                            const worktree::GitTimeLimits& limits, const TaxonomyLoader& taxonomy) {
  // The lambda states its return type because the branches differ: resolve_paths gives a plain
  // value and the others a Result.
  return std::visit(
      [&](const auto& kind) -> Result<ResolvedReviewScope> {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, records::ScopeCell>) {
          return resolve_cell(kind, taxonomy);
        } else if constexpr (std::is_same_v<Kind, records::ScopePaths>) {
          return resolve_paths(kind);
        } else if constexpr (std::is_same_v<Kind, records::ScopeRelease>) {
          return resolve_release(kind, git_folder, limits);
        } else if constexpr (std::is_same_v<Kind, records::ScopeTimeWindow>) {
          return resolve_time_window(kind, git_folder, limits);
        } else {
          // This branch takes every alternative not named above, so a new scope kind needs its own
          // branch or it is treated as the whole repository, provided it has a description.
          return ResolvedReviewScope{.description = kind.description, .whole_repo = true};
        }
      },
      scope);
}

// Paths that name nothing in the checkout drop out; the count is of the files covered.
void keep_paths_in_checkout(ResolvedReviewScope& resolved, const fs::path& git_folder,
                            const worktree::GitTimeLimits& limits) {
  auto files = list_checkout_files(git_folder, limits);
  if (!files) {
    // Without a file list nothing can be checked, so all paths stay and the count is of paths, not
    // files; for a whole repository it is then 0.
    resolved.matched_file_count = resolved.paths.size();
    return;
  }
  // This must precede the prefix matching: a whole-repository scope has no paths, so matching
  // would count no files.
  if (resolved.whole_repo) {
    resolved.matched_file_count = files->size();
    return;
  }
  ScopePrefixes prefixes(resolved.paths);
  std::size_t covered = 0;
  // Every file has to be matched before used() is asked below, since match() sets the marks. With
  // paths "src" and "gone.cpp" and files "src/a", "src/b" and "docs/c", the count is 2 and
  // "gone.cpp" is erased.
  for (const auto& file : *files) covered += prefixes.match(file) ? 1 : 0;
  std::erase_if(resolved.paths, [&](const std::string& path) { return !prefixes.used(path); });
  resolved.matched_file_count = covered;
}

}  // namespace

Result<std::optional<records::Taxonomy>> read_review_taxonomy(const fs::path& root) {
  const fs::path file = root / ".korvane" / "reviews" / "taxonomy.json";
  std::error_code error;
  // symlink_status does not follow links, so a link to a missing target counts as present and ends
  // in a read error instead of passing for no taxonomy.
  if (!fs::exists(fs::symlink_status(file, error))) return std::optional<records::Taxonomy>{};
  auto text = read_text_file(file);
  if (!text) return fail("Failed to read taxonomy.json: " + text.error());
  auto taxonomy = records::parse_taxonomy(*text);
  if (!taxonomy) return fail("Failed to parse taxonomy.json: " + taxonomy.error().text());
  return std::optional<records::Taxonomy>(std::move(*taxonomy));
}

Result<ResolvedReviewScope> resolve_review_scope(const fs::path& root, const fs::path& git_folder,
                                                 const records::ReviewScope& scope,
                                                 const worktree::GitTimeLimits& limits,
                                                 const TaxonomyLoader& taxonomy) {
  // An empty function tests false and selects the file reader. Its lambda holds root by reference,
  // which is valid because load does not outlive this call.
  const TaxonomyLoader load = taxonomy ? taxonomy : TaxonomyLoader([&root] { return read_review_taxonomy(root); });
  auto resolved = KORVANE_TRY(resolve_by_kind(git_folder, scope, limits, load));
  keep_paths_in_checkout(resolved, git_folder, limits);
  return resolved;
}

}  // namespace korvane::stage_pipeline
