// The findings ledger's two writes from review runs: a reported finding
// recorded (or a known one refreshed, its status kept), and a re-validation of
// an earlier finding stamped. The caller holds reviews_store_mutex; each takes
// the store's keyed lock for its read-modify-write (threads and processes).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/review/finding.h"

namespace korvane::reviews {

struct FindingReport {
  std::string review_id;
  std::string lens;
  records::Severity severity = records::Severity::medium;
  records::Confidence confidence = records::Confidence::medium;
  records::Locator locator;
  std::string assertion;
  std::string rationale;
  std::optional<std::string> fingerprint;
};

// Lower-case hex SHA-256 of lens, file, symbol and the assertion (ASCII
// lower-cased, white space collapsed), joined by U+001F: the finding's identity.
std::string finding_fingerprint(std::string_view lens, std::string_view file, std::string_view symbol,
                                std::string_view assertion);

// The stored finding: a new open one, or the one with the same fingerprint
// refreshed (last seen now, locator, severity, confidence and texts from the report).
Result<records::Finding> record_finding(const std::filesystem::path& root, const FindingReport& report);

// Stamps the finding's last validation (and for confirmed its last-seen time)
// with the note trimmed, a blank one left out; never changes its status.
// With `validator_lens`, only a finding of that lens is stamped: a lens agent
// re-checks its own lens's findings, whichever run found them. "Finding not
// found: {id}"; "Owner access denied: …" for a finding of another lens.
Result<records::Finding> record_finding_validation(const std::filesystem::path& root, std::string_view finding_id,
                                                   std::string_view review_id, records::ValidationOutcome outcome,
                                                   std::optional<std::string> note,
                                                   std::optional<std::string_view> validator_lens = std::nullopt);

}  // namespace korvane::reviews
