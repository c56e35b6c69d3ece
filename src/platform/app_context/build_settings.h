// Build settings that are hosts, addresses or keys. Each is a CMake cache variable with an
// empty default; an empty value turns its feature off.
#pragma once

#include <string>

namespace korvane::app_context {

struct BuildSettings {
  std::string app_identifier;
  std::string analytics_host;  // ingestion host
  std::string analytics_assets_host;
  std::string crash_report_domain;  // and its ingest and regional ingest domains
  std::string crash_report_ingest_domain;
  std::string crash_report_regional_domain;
  std::string release_host;
  std::string updater_public_key;
  std::string dev_url;  // development builds only
  // The back end's own crash-report DSN and analytics base address and key, which
  // the page reports with too (page_reporting.h).
  std::string crash_report_dsn;
  std::string analytics_api_host;
  std::string analytics_api_key;
};

// The values this program was built with.
BuildSettings build_settings();

}  // namespace korvane::app_context
