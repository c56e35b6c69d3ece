// Building a lens agent's briefing from the store, the profile and memory.
#include "reviews/store/review_briefing.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "store/memory/memory_injection.h"
#include "reviews/store/finding_lifecycle.h"
#include "reviews/store/finding_location.h"
#include "reviews/store/review_set_aside.h"
#include "reviews/store/review_store.h"
#include "pipeline/stage_pipeline/review_scope/scope_paths.h"
#include "pipeline/stage_prompt/context_blocks.h"

namespace korvane::reviews {
namespace {

// Gathers what is stored about a project into one Markdown briefing, built as a list of sections
// that are joined at the end. Profile, house rules and memory come first, then open findings
// narrowed by lens and scope and split by whether the run that filed them recorded a commit, then
// suppressed findings and unreadable store lines. The small helpers format one section or entry
// and do no filtering, so the builder decides what they are given. A failed read of findings or
// reviews ends the build, while a memory error does not.
constexpr std::size_t kBriefingShortCommit = 7;

// A missing file and one holding nothing but white space both give none, so the heading never
// stands over an empty body. The trimmed view points into text, which is why it is copied into a
// new string before returning.
std::optional<std::string> briefing_profile_section(const std::filesystem::path& root) {
  auto text = read_text_file(root / ".korvane" / "project.md");
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return "## Project Profile\n" + std::string(trimmed);
}

// The memory call can fail, or succeed with nothing to inject; both end in the placeholder, so
// this section is part of every finished briefing.
std::string briefing_memory_section(state::AppState& state, const std::filesystem::path& root,
                                    const records::Review& run) {
  auto memory = memory::load_memory_for_injection(state, root, run.id, "review-run",
                                                  {{"decisions.md", "Decisions"}, {"mistakes.md", "Mistakes"}});
  if (memory && *memory) return **memory;
  return "## Project Memory\n(No relevant remembered decisions or mistakes recorded yet.)";
}

std::string briefing_pinned_paragraph(const std::string& commit) {
  // substr stops at the end of the text, so a shorter id is used whole; "3f9a1c2b7d" becomes
  // "3f9a1c2".
  const std::string short_commit = commit.substr(0, kBriefingShortCommit);
  return "Re-validate EACH of these before hunting for any new issues, against commit " + short_commit +
         " — the commit your working directory is checked out at. For each one, open the recorded location from "
         "your working directory and compare what is there against the recorded excerpt below.\n"
         "Do NOT search the repository for a newer version of this code. Anything outside your working directory "
         "is at a different commit and is not what this run reviews; a finding written from it describes code that "
         "does not exist at " +
         short_commit +
         ". If the recorded code is gone from your working directory, that is itself the validation outcome — "
         "report it as such.\n";
}

// The excerpt is collapsed because it sits between backticks inside a list item: "if (a)" with an
// indented "b();" on the next line is printed as "if (a) b();". With the symbol parse the location
// reads "src/a.cpp:12 (parse)", without one "src/a.cpp:12".
std::string briefing_anchored_entry(const records::Finding& finding) {
  const records::Locator& at = finding.locator;
  const std::string symbol = at.symbol ? " (" + *at.symbol + ")" : std::string();
  return "\n- id `" + finding.id + "` | fingerprint `" + finding.fingerprint + "`\n  - location: " + at.file + ":" +
         std::to_string(at.line) + symbol + "\n  - recorded excerpt: `" + collapse_white_space(at.excerpt) +
         "`\n  - re-check: " + finding.assertion + "\n";
}

// Gives the claim but neither excerpt nor re-check line, since the agent is told not to validate
// these findings and needs just enough to recognise a repeat.
std::string briefing_unanchored_entry(const records::Finding& finding) {
  return "\n- id `" + finding.id + "` | fingerprint `" + finding.fingerprint +
         "`\n  - recorded location: " + finding.locator.file + ":" + std::to_string(finding.locator.line) +
         "\n  - claim: " + finding.assertion + "\n";
}

// Any status but dismissed is labelled won't-fix, so this must be given suppressed findings only.
// The reason comes from the last history entry alone: if that entry has none, the placeholder is
// shown even when an earlier entry had one.
std::string briefing_suppressed_entry(const records::Finding& finding) {
  const std::string label = finding.status == records::FindingStatus::dismissed ? "dismissed" : "won't-fix";
  std::string reason = "(no reason recorded)";
  if (!finding.history.empty() && finding.history.back().reason) reason = *finding.history.back().reason;
  return "\n- id `" + finding.id + "` | fingerprint `" + finding.fingerprint + "` | " + label +
         "\n  - location: " + finding.locator.file + ":" + std::to_string(finding.locator.line) +
         "\n  - claim: " + finding.assertion + "\n  - reason: " + reason + "\n";
}

}  // namespace

bool finding_in_resolved_scope(std::string_view file, const stage_pipeline::ResolvedReviewScope& scope) {
  // Tested before the paths because any_of over an empty list is false, so a whole-repository
  // scope that carries no paths would otherwise hold no file.
  if (scope.whole_repo) return true;
  const std::string normalised = stage_pipeline::normalize_listed_path(file);
  return std::any_of(scope.paths.begin(), scope.paths.end(),
                     [&](const std::string& path) { return stage_pipeline::path_matches_prefix(normalised, path); });
}

Result<std::string> build_review_run_context(state::AppState& state, const std::filesystem::path& root,
                                             const records::Review& run,
                                             const stage_pipeline::ResolvedReviewScope& scope,
                                             const std::optional<std::string>& lens) {
  std::vector<std::string> sections;
  if (auto profile = briefing_profile_section(root)) sections.push_back(std::move(*profile));
  if (auto rules = stage_prompt::house_rules_section(root, "review")) sections.push_back(std::move(*rules));
  sections.push_back(briefing_memory_section(state, root, run));

  std::vector<records::Finding> open =
      KORVANE_TRY(query_findings(root, records::FindingStatus::open, lens, std::nullopt));
  // The query filters by status and lens; the scope is applied here. This must come before the
  // split below, which keeps pointers into open: erasing afterwards would leave them pointing at
  // the wrong findings or at none.
  std::erase_if(open, [&](const records::Finding& f) { return !finding_in_resolved_scope(f.locator.file, scope); });
  const std::vector<records::Review> runs = KORVANE_TRY(load_reviews(root));
  // Ids of the runs that recorded a reviewed commit. What counts is the run that filed a finding,
  // not the run being briefed, and a finding whose run is not in the list lands among the
  // unanchored ones.
  std::unordered_set<std::string> pinned;
  for (const auto& known : runs)
    if (known.reviewed_commit) pinned.insert(known.id);
  std::vector<const records::Finding*> anchored, unanchored;
  for (const auto& finding : open) (pinned.contains(finding.review_id) ? anchored : unanchored).push_back(&finding);

  std::string prior = "## Prior Open Findings\n";
  // Looks at the anchored findings alone, so the text says none even when unanchored ones follow
  // in their own section.
  if (anchored.empty()) {
    prior += "(None in this scope. Proceed straight to hunting for new issues.)";
  } else {
    // A run with no commit recorded gets the short instruction, as there is no commit to name.
    prior += run.reviewed_commit ? briefing_pinned_paragraph(*run.reviewed_commit)
                                 : std::string("Re-validate EACH of these before hunting for any new issues.\n");
    for (const auto* finding : anchored) prior += briefing_anchored_entry(*finding);
  }
  sections.push_back(std::move(prior));

  if (!unanchored.empty()) {
    std::string older =
        "## Unanchored Prior Findings\n"
        "These were filed before review runs were pinned to a commit, so their locations refer to a working tree "
        "that no longer exists. Do NOT re-validate them and do NOT report validation outcomes for them. They are "
        "listed only so you do not raise the same claim as a new finding.\n";
    for (const auto* finding : unanchored) older += briefing_unanchored_entry(*finding);
    sections.push_back(std::move(older));
  }

  std::vector<records::Finding> suppressed = KORVANE_TRY(load_suppressed_findings(root, lens, std::nullopt));
  // Suppressed findings pass the same scope filter as the open ones but are not split by commit,
  // so a dismissal from an unpinned run is still listed.
  std::erase_if(suppressed,
                [&](const records::Finding& f) { return !finding_in_resolved_scope(f.locator.file, scope); });
  std::string held_back = "## Suppressed Findings\n";
  if (suppressed.empty()) {
    held_back += "(None dismissed or marked won't-fix in this scope.)";
  } else {
    held_back += "Do NOT re-raise any of these — a person already dismissed or won't-fixed them.\n";
    for (const auto& finding : suppressed) held_back += briefing_suppressed_entry(finding);
  }
  sections.push_back(std::move(held_back));

  // A finding on a line the store cannot read is neither listed above nor
  // suppressed: the reviewer is told, so a claim there is not taken for new.
  if (const auto set_aside = review_set_aside_lines(root); set_aside && !set_aside->empty()) {
    std::string unread = "## Unreadable Review Records\n" + std::to_string(set_aside->size()) +
                         (set_aside->size() == 1 ? " line" : " lines") +
                         " of the review store could not be read; any runs or findings on them are left out above:";
    for (const auto& line : *set_aside) {
      unread += "\n- " + line.file + " line " + std::to_string(line.line) + ": " + line.text;
    }
    sections.push_back(std::move(unread));
  }

  std::string briefing;
  for (const auto& section : sections) {
    // The separator goes in front of a section once there is text before it, so three sections get
    // two separators and the briefing does not end in one.
    if (!briefing.empty()) briefing += "\n\n";
    briefing += section;
  }
  return briefing;
}

}  // namespace korvane::reviews
