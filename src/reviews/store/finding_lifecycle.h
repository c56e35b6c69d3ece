// A finding's life cycle as people drive it from the review screens: the moves
// between its statuses, checked against one transition table and written to
// its history, and the two read-only queries over findings.jsonl.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/review/finding.h"

namespace korvane::reviews {

// Whether the table allows the move (never to the status a finding already has).
bool finding_transition_allowed(records::FindingStatus from, records::FindingStatus to);

// Whether the move suppresses a finding (to dismissed or wont_fix) or
// un-suppresses one (from either back to open): such a move needs a reason.
bool finding_transition_needs_reason(records::FindingStatus from, records::FindingStatus to);

// Moves the finding with that id to `target` and appends {now, from, to,
// reason trimmed (none when blank), actor as given} to its history; nothing
// else changes. "Finding not found: {id}", "Invalid finding transition: {from}
// -> {to}" (checked first), "A reason is required for the finding transition
// {from} -> {to}", or the store's texts. Takes the store's keyed lock; the
// caller holds reviews_store_mutex.
Result<records::Finding> apply_finding_transition(const std::filesystem::path& root, std::string_view finding_id,
                                                  records::FindingStatus target, std::optional<std::string> reason,
                                                  std::optional<std::string> actor);

// The findings, in file order, whose status is `status`, whose lens is `lens`
// exactly and whose file begins with `path_prefix` byte for byte (trimmed, "\"
// read as "/"); an absent filter keeps every finding. Reads without a lock.
Result<std::vector<records::Finding>> query_findings(const std::filesystem::path& root,
                                                     std::optional<records::FindingStatus> status,
                                                     std::optional<std::string> lens,
                                                     std::optional<std::string> path_prefix);

// As query_findings, keeping the findings a person dismissed or marked won't-fix.
Result<std::vector<records::Finding>> load_suppressed_findings(const std::filesystem::path& root,
                                                               std::optional<std::string> lens,
                                                               std::optional<std::string> path_prefix);

}  // namespace korvane::reviews
