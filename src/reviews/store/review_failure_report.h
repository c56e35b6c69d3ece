// The crash report of a review failure the builder can fix: one error event
// with a fixed key and a short fixed text. The long text, which may name paths
// and quote git, goes back to the builder only and never to the report.
#pragma once

#include <string_view>

namespace korvane::reviews {

// Hands one error event (message `short_text`, field "key" = `key`) to the
// installed crash-reporting client. False when none is installed.
bool report_review_failure(std::string_view key, std::string_view short_text);

}  // namespace korvane::reviews
