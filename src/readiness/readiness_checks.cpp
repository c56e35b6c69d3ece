// Placeholder until the checks land: reports nothing probed.
#include "readiness/readiness_checks.h"

namespace korvane::readiness {

records::ReadinessReport run_readiness_checks(const std::filesystem::path&, std::string_view,
                                              const ReadinessTiming&) {
  return records::not_yet_probed_report();
}

records::ReadinessReport initial_readiness_report() { return records::not_yet_probed_report(); }

}  // namespace korvane::readiness
