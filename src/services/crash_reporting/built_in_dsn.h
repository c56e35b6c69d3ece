// The DSN this build was configured with (the KORVANE_SENTRY_DSN build
// setting); empty in development and CI builds, which then send nothing. It is
// never read from a file or a setting at run time.
#pragma once

#include <string_view>

namespace korvane::crash_reporting {

std::string_view built_in_dsn();

}  // namespace korvane::crash_reporting
