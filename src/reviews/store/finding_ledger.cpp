// Recording findings and their re-validations in findings.jsonl.
#include "reviews/store/finding_ledger.h"

#include <algorithm>

#include "base/ascii_case.h"
#include "base/ids.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/digest/sha256_hex.h"
#include "reviews/store/finding_location.h"
#include "reviews/store/review_store.h"

namespace korvane::reviews {

// Keeps a ledger in which a finding is recognised by a hash of what it says and where. Both writes
// take the store's lock, load all findings, change one in memory, save the whole list and answer a
// copy of the changed one. The separator keeps field borders in the hash, so "ab" with "c" differs
// from "a" with "bc"; "Leaks  Memory" and "leaks memory" give the same assertion part.
std::string finding_fingerprint(std::string_view lens, std::string_view file, std::string_view symbol,
                                std::string_view assertion) {
  constexpr char kUnitSeparator = '\x1F';
  std::string joined(lens);
  joined += kUnitSeparator;
  joined += file;
  joined += kUnitSeparator;
  joined += symbol;
  joined += kUnitSeparator;
  joined += collapse_white_space(ascii_lower(assertion));
  return digest::sha256_hex(joined).value_or(std::string());
}

Result<records::Finding> record_finding(const std::filesystem::path& root, const FindingReport& report) {
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Finding> findings = KORVANE_TRY(load_findings_to_change(root));
  records::Locator locator = report.locator;
  // Resolved before the fingerprint is taken, so with root /p the reports "/p/src/a.cpp" and
  // "src/a.cpp" count as the same file and meet in one finding.
  locator.file = resolve_review_base_path(root, locator.file);
  // A fingerprint given in the report is used as it stands and decides alone which stored finding
  // is refreshed.
  const std::string fingerprint = report.fingerprint.value_or(
      finding_fingerprint(report.lens, locator.file, locator.symbol.value_or(""), report.assertion));
  const std::string now = now_iso8601();
  auto known = std::find_if(findings.begin(), findings.end(),
                            [&](const records::Finding& f) { return f.fingerprint == fingerprint; });
  if (known == findings.end()) {
    // Sets just what a refresh must leave alone: id, the first run and lens, fingerprint and
    // first-seen time. The lines after this block fill in the rest for new and known findings
    // alike.
    records::Finding finding;
    finding.id = new_ulid();
    finding.review_id = report.review_id;
    finding.lens = report.lens;
    finding.fingerprint = fingerprint;
    finding.first_seen_at = now;
    findings.push_back(std::move(finding));
    // push_back may move the vector's storage and invalidate the old iterator, so it is taken
    // again.
    known = findings.end() - 1;
  }
  known->last_seen_at = now;
  known->locator = std::move(locator);
  known->severity = report.severity;
  known->confidence = report.confidence;
  known->assertion = report.assertion;
  known->rationale = report.rationale;
  records::Finding stored = *known;
  KORVANE_TRY(save_findings(root, findings));
  return stored;
}

Result<records::Finding> record_finding_validation(const std::filesystem::path& root, std::string_view finding_id,
                                                   std::string_view review_id, records::ValidationOutcome outcome,
                                                   std::optional<std::string> note,
                                                   std::optional<std::string_view> validator_lens) {
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Finding> findings = KORVANE_TRY(load_findings_to_change(root));
  auto found =
      std::find_if(findings.begin(), findings.end(), [&](const records::Finding& f) { return f.id == finding_id; });
  if (found == findings.end()) return fail("Finding not found: " + std::string(finding_id));
  // Checked under the store's lock, so the lens read is the lens of the finding stamped.
  if (validator_lens && found->lens != *validator_lens)
    return fail("Owner access denied: this agent session owns review lens '" + std::string(*validator_lens) +
                "' and may not validate finding '" + found->id + "' of review lens '" + found->lens + "'.");
  // Read once, so the finding and its validation record carry exactly the same time.
  const std::string now = now_iso8601();
  found->last_validated_at = now;
  // A blank note is no note.
  std::optional<std::string> kept_note;
  if (note && !trim_white_space(*note).empty()) kept_note = std::string(trim_white_space(*note));
  // Replaces the previous validation; the finding holds the latest one, not a list.
  found->last_validation = records::ValidationRecord{now, outcome, std::string(review_id), std::move(kept_note)};
  // Other outcomes record that a check took place, but do not count as seeing the finding again.
  if (outcome == records::ValidationOutcome::confirmed) found->last_seen_at = now;
  records::Finding stored = *found;
  KORVANE_TRY(save_findings(root, findings));
  return stored;
}

}  // namespace korvane::reviews
