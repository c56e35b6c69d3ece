// taxonomy.json, proposal merges and review-plan checks.
#include "reviews/store/taxonomy_store.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "records/review/review.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"

namespace korvane::reviews {
namespace {

Result<void> create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("Failed to create reviews directory: " + io_error_text(error.value()));
  return {};
}

// Copies only what a proposal may rewrite. The key, the status and the time stamps are left alone:
// the key is the area's identity, and the status moves are decided in apply_taxonomy_proposal,
// which needs the old status to tell a retirement from a reactivation.
void take_content(records::Area& area, const AreaProposal& proposal) {
  area.name = proposal.name;
  area.description = proposal.description;
  area.paths = proposal.paths;
  area.excluded_lenses = proposal.excluded_lenses;
}

// Paths come from an agent: a path written " src\app " would match no scope path.
records::Taxonomy with_normalised_paths(records::Taxonomy taxonomy) {
  for (auto& area : taxonomy.areas)
    for (auto& path : area.paths) {
      // The trimmed text is copied into its own string before the path is overwritten. " src\app "
      // becomes "src/app"; white space inside the path stays.
      std::string trimmed(trim_white_space(path));
      std::replace(trimmed.begin(), trimmed.end(), '\\', '/');
      path = std::move(trimmed);
    }
  return taxonomy;
}

// The reason key is left out when there is none, rather than written as null. The ordered JSON
// type keeps the keys in the order they are set here.
nlohmann::ordered_json change_list(const std::vector<AreaChange>& changes) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& change : changes) {
    nlohmann::ordered_json entry;
    entry["key"] = change.key;
    entry["name"] = change.name;
    if (change.reason) entry["reason"] = *change.reason;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

Result<std::optional<records::Taxonomy>> load_taxonomy(const std::filesystem::path& root) {
  const auto file = reviews_folder(root) / "taxonomy.json";
  std::error_code error;
  if (!readable_review_file(root, "taxonomy.json")) return std::optional<records::Taxonomy>();
  if (!std::filesystem::exists(file, error)) return std::optional<records::Taxonomy>();
  auto text = read_text_file(file);
  if (!text) return fail("Failed to read taxonomy.json: " + text.error());
  // A blank file is no map (a bootstrap may start the curator), never a corrupt one.
  if (trim_white_space(*text).empty()) return std::optional<records::Taxonomy>();
  // A map that does not parse is an error, not none, because none tells callers that no map exists
  // yet. The scope preview relies on the difference to choose between a corrupt and a missing
  // taxonomy.
  auto taxonomy = records::parse_taxonomy(*text);
  if (!taxonomy)
    return fail("taxonomy.json is corrupt or not valid taxonomy JSON: " + taxonomy.error().text() +
                ". It is not regenerated automatically because that would mint fresh area identities and orphan "
                "review history; restore it from git history.");
  return std::optional<records::Taxonomy>(std::move(*taxonomy));
}

Result<void> save_taxonomy(const std::filesystem::path& root, const records::Taxonomy& taxonomy) {
  // A refused path fails before the folder is created. Paths are normalised on a copy, so the
  // caller's taxonomy keeps its spelling while the file gets the cleaned one.
  const auto file = KORVANE_TRY(writable_review_file(root, "taxonomy.json"));
  KORVANE_TRY(create_folder(reviews_folder(root)));
  return write_file_atomic(file, records::serialize_taxonomy(with_normalised_paths(taxonomy)));
}

// Checks the proposal alone, without the stored map, and answers the first problem found. It
// belongs before apply_taxonomy_proposal, which does not repeat these checks.
Result<void> validate_taxonomy_proposal(const TaxonomyProposal& proposal) {
  const std::string prefix = "Invalid taxonomy proposal: ";
  if (proposal.areas.empty())
    return fail(prefix +
                "the area list is empty. Propose at least one area (on a tiny repo, a single whole-project "
                "area).");
  std::set<std::string> keys;
  for (const auto& area : proposal.areas) {
    if (trim_white_space(area.key).empty()) return fail(prefix + "an area has an empty key.");
    // Keys are compared exactly. In the merge, a second area with the same key would overwrite the
    // first one's content and be counted again.
    if (!keys.insert(area.key).second)
      return fail(prefix + "duplicate area key '" + area.key + "'. Each area key must be unique within a submission.");
    for (const auto& lens : area.excluded_lenses)
      if (!records::is_review_lens(lens))
        return fail(prefix + "area '" + area.key + "' excludes unknown lens '" + lens +
                    "'. Exclusions must name one of the fixed lenses: " + review_lens_family_text() + ".");
  }
  return {};
}

// Works on copies and touches no file; saving is up to the caller. Take a current map of api
// (active), web (active) and old (retired), and a proposal of api, old and cli, all active. The
// result is api updated, old reactivated, cli added and web unchanged, in the order api, web, old,
// cli.
std::pair<records::Taxonomy, TaxonomyMergeOutcome> apply_taxonomy_proposal(const records::Taxonomy& current,
                                                                           const TaxonomyProposal& proposal,
                                                                           const std::string& now) {
  records::Taxonomy merged = records::empty_taxonomy();
  merged.areas = current.areas;
  TaxonomyMergeOutcome outcome;
  std::unordered_set<std::string> proposed;
  // Maps each key to an index rather than a pointer, because push_back below may move the areas in
  // memory.
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < merged.areas.size(); ++i) position.emplace(merged.areas[i].key, i);
  for (const auto& p : proposal.areas) {
    proposed.insert(p.key);
    AreaChange change{p.key, p.name, p.reason};
    const bool retire = p.status == records::AreaStatus::retired;
    auto found = position.find(p.key);
    if (found == position.end()) {
      // An area that is new and already retired is still stored, stamped as retired now, and
      // reported under retired instead of added.
      records::Area added{p.key, p.name, p.description, p.paths, p.status, now, std::nullopt, p.excluded_lenses};
      if (retire) added.retired_at = now;
      position.emplace(p.key, merged.areas.size());
      merged.areas.push_back(std::move(added));
      (retire ? outcome.retired : outcome.added).push_back(std::move(change));
      continue;
    }
    records::Area& area = merged.areas[found->second];
    // The old status is read before anything is changed, since the branches below compare it with
    // the proposed one.
    const bool was_retired = area.status == records::AreaStatus::retired;
    take_content(area, p);
    if (retire && !was_retired) {
      area.status = records::AreaStatus::retired;
      area.retired_at = now;
      outcome.retired.push_back(std::move(change));
    } else if (retire) {
      // Already retired and proposed as retired again: retired_at keeps its first stamp.
      ++outcome.unchanged;
    } else if (was_retired) {
      area.status = records::AreaStatus::active;
      area.retired_at.reset();
      outcome.reactivated.push_back(std::move(change));
    } else {
      outcome.updated.push_back(std::move(change));
    }
  }
  // An area the proposal does not name stays as it is and is only counted. Leaving an area out
  // therefore never retires it; that takes an explicit retired status.
  for (const auto& area : current.areas)
    if (!proposed.contains(area.key)) ++outcome.unchanged;
  return {std::move(merged), std::move(outcome)};
}

std::string taxonomy_merge_summary(const TaxonomyMergeOutcome& outcome) {
  return "added " + std::to_string(outcome.added.size()) + ", retired " + std::to_string(outcome.retired.size()) +
         ", reactivated " + std::to_string(outcome.reactivated.size()) + ", updated " +
         std::to_string(outcome.updated.size()) + ", unchanged " + std::to_string(outcome.unchanged);
}

std::string serialize_taxonomy_merge_outcome(const TaxonomyMergeOutcome& outcome) {
  nlohmann::ordered_json out;
  out["added"] = change_list(outcome.added);
  out["retired"] = change_list(outcome.retired);
  out["reactivated"] = change_list(outcome.reactivated);
  out["updated"] = change_list(outcome.updated);
  // A plain count, unlike the four lists above, because the merge does not record which areas
  // these were.
  out["unchanged"] = outcome.unchanged;
  return to_pretty_json(out);
}

// The lens checks come first and need no file. Only a cell scope names an area, so the other
// scopes return before the taxonomy is read and pass even when there is none.
Result<void> validate_review_plan(const std::filesystem::path& root, const records::ReviewPlan& plan) {
  if (plan.lenses.empty()) return fail("A review plan must select at least one lens.");
  for (const auto& lens : plan.lenses)
    if (!records::is_review_lens(lens)) return fail(unknown_review_lens_text(lens));
  const auto* cell = std::get_if<records::ScopeCell>(&plan.scope);
  if (!cell) return {};
  auto taxonomy = KORVANE_TRY(load_taxonomy(root));
  if (!taxonomy)
    return fail("Cannot validate the area key '" + cell->area +
                "': no review taxonomy exists yet. Run the curator bootstrap to generate the area map, then retry.");
  // Any area in the map counts as known, whatever its status.
  const bool known = std::any_of(taxonomy->areas.begin(), taxonomy->areas.end(),
                                 [&](const records::Area& a) { return a.key == cell->area; });
  if (!known)
    return fail("Unknown review area key '" + cell->area +
                "'. It must match an existing area's immutable key in the curator taxonomy, not its display name.");
  return {};
}

}  // namespace korvane::reviews
