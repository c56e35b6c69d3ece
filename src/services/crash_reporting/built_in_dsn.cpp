// The configured DSN, from the header the build writes into its own folder.
#include "services/crash_reporting/built_in_dsn.h"

#include "crash_report_build_settings.h"

namespace korvane::crash_reporting {

std::string_view built_in_dsn() { return kConfiguredSentryDsn; }

}  // namespace korvane::crash_reporting
