// The settings of the page's own crash-report and analytics channels. They are the
// very values the back end's crash reporter and analytics client are built with,
// written into every document the app protocol serves, so the page reports exactly
// where the back end does and nowhere when the build names no service.
#pragma once

#include <string>

#include "platform/app_context/build_settings.h"

namespace korvane::app_context {

struct PageReporting {
  std::string crash_report_dsn;  // empty: the page sends no crash reports
  std::string analytics_host;    // base address, "https://eu.i.posthog.com"; empty: no analytics
  std::string analytics_key;     // project key; empty: no analytics
};

// The page's settings of a build.
PageReporting page_reporting(const BuildSettings& settings);

// The document with one <meta name="korvane-…" content="…"> per non-empty setting, in its
// head: right before the closing head tag, else after the opening one, else after the
// doctype, else at the start. A document is returned unchanged when every setting is empty.
std::string with_page_reporting(std::string document, const PageReporting& reporting);

}  // namespace korvane::app_context
