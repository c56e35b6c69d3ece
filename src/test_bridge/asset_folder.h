// The front end served from a built folder instead of the embedded files, for
// browser tests of a front end built after this program (KORVANE_TEST_ASSETS).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_context/embedded_assets.h"
#include "platform/app_context/page_reporting.h"

namespace korvane::test_bridge {

// The folder's file for a request path, as the app protocol picks it (""
// and unknown paths fall back to index.html); none when the path leaves the
// folder or nothing can be read. A document carries `policy` as its header and
// the page's reporting settings in its head.
std::optional<app_context::AppResponse> answer_from_folder(const std::filesystem::path& folder,
                                                           std::string_view request_path, const std::string& policy,
                                                           const app_context::PageReporting& reporting);

}  // namespace korvane::test_bridge
