// The health summary and the summariser's findings digest.
#include "reviews/agents/review_health.h"

#include <algorithm>
#include <array>

#include "reviews/store/review_store.h"

namespace korvane::review_agents {
namespace {

// Turns a run record and its findings into two texts: a one-paragraph health summary and a
// Markdown digest grouped by lens. Both rely on the numeric value of Severity through
// severity_rank, which indexes the name tables and counters and gives the sort order. Both expect
// findings already filtered for the run, as findings_of_run returns them. Lens coverage is read
// from the statuses of the legs, and nothing is kept between calls.
constexpr std::size_t kDigestShown = 60;

// The enumerators must run from 0 to 3, most severe first: the value indexes four-element arrays
// without a bounds check, so a fifth severity needs the name tables and the counts array widened.
std::size_t severity_rank(records::Severity severity) { return static_cast<std::size_t>(severity); }

std::string_view severity_digest_name(records::Severity severity) {
  static constexpr std::array<std::string_view, 4> names{"Critical", "High", "Medium", "Low"};
  return names[severity_rank(severity)];
}

std::string_view severity_summary_name(records::Severity severity) {
  static constexpr std::array<std::string_view, 4> names{"critical", "high", "medium", "low"};
  return names[severity_rank(severity)];
}

std::vector<std::string> leg_lenses_in(const records::Review& run, records::ReviewRunStatus status) {
  std::vector<std::string> lenses;
  for (const auto& leg : run.legs)
    if (leg.status == status) lenses.push_back(leg.lens);
  return lenses;
}

}  // namespace

std::string join_lens_names(const std::vector<std::string>& names) {
  if (names.empty()) return "no lenses";
  std::string out = names.front();
  // For a, b, c: i = 1 is not the last and adds ", b"; i = 2 meets i + 1 == 3 and adds " and c".
  for (std::size_t i = 1; i < names.size(); ++i) out += (i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

std::vector<std::string> completed_lenses(const records::Review& run) {
  if (run.legs.empty()) return run.lenses;
  return leg_lenses_in(run, records::ReviewRunStatus::completed);
}

std::vector<std::string> unfinished_lenses(const records::Review& run) {
  return leg_lenses_in(run, records::ReviewRunStatus::failed);
}

std::vector<records::Finding> findings_of_run(const std::filesystem::path& root, const std::string& review_id) {
  auto all = reviews::load_findings(root);
  if (!all) return {};
  std::vector<records::Finding> own;
  for (auto& finding : *all)
    if (finding.review_id == review_id) own.push_back(std::move(finding));
  return own;
}

std::string summarize_review_health(const records::Review& run, const std::vector<records::Finding>& findings) {
  const std::string completed = join_lens_names(completed_lenses(run));
  std::string summary;
  if (!findings.empty()) {
    std::array<std::size_t, 4> counts{};
    for (const auto& finding : findings) ++counts[severity_rank(finding.severity)];
    std::string joined;
    // Walks ranks, not findings, so the list reads from critical to low whatever the input order;
    // 2 high and 1 low give "2 high, 1 low", and zero counts are left out.
    for (std::size_t rank = 0; rank < counts.size(); ++rank) {
      if (counts[rank] == 0) continue;
      if (!joined.empty()) joined += ", ";
      joined +=
          std::to_string(counts[rank]) + " " + std::string(severity_summary_name(static_cast<records::Severity>(rank)));
    }
    summary = "Codebase health this week: " + std::to_string(findings.size()) +
              (findings.size() == 1 ? " finding" : " findings") + " across " + completed + " (" + joined + ").";
  } else if (!completed_lenses(run).empty()) {
    summary = "Codebase health this week: nothing to flag — " + completed + " completed and reported no findings.";
  } else {
    // join_lens_names would give "no lenses" here, so this case gets a sentence of its own.
    summary = "Codebase health this week: this review produced nothing — no lens completed.";
  }
  const std::vector<std::string> unfinished = unfinished_lenses(run);
  if (!unfinished.empty())
    summary += " " + join_lens_names(unfinished) + " did not finish, so that coverage is missing from this run.";
  return summary;
}

std::string review_findings_digest(const records::Review& run, const std::vector<records::Finding>& findings) {
  if (findings.empty()) return "No findings were reported in this run.";
  std::vector<const records::Finding*> sorted;
  for (const auto& finding : findings) sorted.push_back(&finding);
  // Pointers are sorted, so findings must stay in place until the digest is built; the stable sort
  // keeps input order within one severity.
  std::stable_sort(sorted.begin(), sorted.end(), [](const records::Finding* a, const records::Finding* b) {
    return severity_rank(a->severity) < severity_rank(b->severity);
  });
  // The cut comes after the sort, so what is left out is never more severe than what is shown.
  const std::size_t shown = std::min(sorted.size(), kDigestShown);
  std::vector<std::string> lens_order = run.lenses;
  // Adds lenses that occur in a shown finding but not in run.lenses; without this their findings
  // would land in no group.
  for (std::size_t i = 0; i < shown; ++i)
    if (std::find(lens_order.begin(), lens_order.end(), sorted[i]->lens) == lens_order.end())
      lens_order.push_back(sorted[i]->lens);
  std::string digest;
  std::vector<std::string> grouped;  // a lens listed twice in the run gets one group
  for (const auto& lens : lens_order) {
    if (std::find(grouped.begin(), grouped.end(), lens) != grouped.end()) continue;
    grouped.push_back(lens);
    std::string group;
    for (std::size_t i = 0; i < shown; ++i) {
      const records::Finding& finding = *sorted[i];
      if (finding.lens != lens) continue;
      group += "- [" + std::string(severity_digest_name(finding.severity)) + "] " + finding.locator.file + ":" +
               std::to_string(finding.locator.line) + " — " + finding.assertion + "\n";
    }
    if (!group.empty()) digest += "### " + lens + "\n" + group + "\n";
  }
  // 75 findings show 60 and end with "(+15 more".
  if (sorted.size() > kDigestShown)
    digest += "(+" + std::to_string(sorted.size() - kDigestShown) +
              " more lower-severity findings not shown — the counts in the run's own report cover the full set.)\n";
  return digest;
}

}  // namespace korvane::review_agents
