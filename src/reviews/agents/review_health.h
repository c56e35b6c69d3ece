// What a settled run's report says: the health summary stored as its fallback
// report, and the digest of its findings that the summariser agent reads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "records/review/finding.h"
#include "records/review/review.h"

namespace korvane::review_agents {

// "no lenses"; "a"; "a and b"; "a, b and c".
std::string join_lens_names(const std::vector<std::string>& names);

// The lenses of the completed legs in leg order; a run without legs counts all its lenses.
std::vector<std::string> completed_lenses(const records::Review& run);
// The lenses of the failed legs in leg order (cancelled, pending and running count in neither list).
std::vector<std::string> unfinished_lenses(const records::Review& run);

// Every finding of findings.jsonl that the run reported, in file order; none
// when the file cannot be read.
std::vector<records::Finding> findings_of_run(const std::filesystem::path& root, const std::string& review_id);

// "Codebase health this week: …", with the did-not-finish sentence when a lens failed.
std::string summarize_review_health(const records::Review& run, const std::vector<records::Finding>& findings);

// The merged findings the summariser reads: grouped by lens, most severe first,
// at most 60 shown.
std::string review_findings_digest(const records::Review& run, const std::vector<records::Finding>& findings);

}  // namespace korvane::review_agents
