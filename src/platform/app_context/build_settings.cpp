// The build's host and key settings, from compile definitions and the generated header.
#include "platform/app_context/build_settings.h"

#include "platform/app_context/page_reporting_build_settings.h"

namespace korvane::app_context {

BuildSettings build_settings() {
  return {KORVANE_APP_IDENTIFIER,      KORVANE_ANALYTICS_HOST,      KORVANE_ANALYTICS_ASSETS_HOST,
          KORVANE_CRASH_REPORT_DOMAIN, KORVANE_CRASH_REPORT_INGEST, KORVANE_CRASH_REPORT_REGIONAL,
          KORVANE_RELEASE_HOST,        KORVANE_UPDATER_PUBLIC_KEY,  KORVANE_DEV_URL,
          generated::kSentryDsn,       generated::kPostHogHost,     generated::kPostHogApiKey};
}

}  // namespace korvane::app_context
