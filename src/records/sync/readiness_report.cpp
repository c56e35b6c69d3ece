// Entry points of the publish-readiness report.
#include "records/sync/readiness_report.h"

namespace korvane::records {

// Builds the placeholder report and writes reports as JSON; each check is assigned explicitly
// because a default ReadinessCheck holds Pass, while checked_at stays empty and git_advisory stays
// unset.
ReadinessReport not_yet_probed_report() {
  const ReadinessCheck skipped = readiness::Skipped{"not yet probed"};
  ReadinessReport report;
  report.overall_ok = false;
  report.git_present = skipped;
  report.remote_configured = skipped;
  report.auth_available = skipped;
  report.push_allowed = skipped;
  report.gh_ready = skipped;
  return report;
}

std::string serialize_readiness_report(const ReadinessReport& report) { return codec::to_compact(report); }

}  // namespace korvane::records
