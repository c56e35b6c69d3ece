// The recent-projects records and their JSON forms: the file
// `recent-projects.json` and the list the front end receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/codec/codec_error.h"

namespace korvane::recent_projects {

struct RecentProject {
  std::string path;       // the folder exactly as it was opened
  std::string name;       // shown in the menu and the open-project screen
  std::string opened_at;  // now_iso8601 of the last opening
  bool operator==(const RecentProject&) const = default;
};

struct RecentProjectsFile {
  std::vector<RecentProject> projects;  // newest first
  bool operator==(const RecentProjectsFile&) const = default;
};

CodecResult<RecentProjectsFile> parse_recent_projects_file(std::string_view text);
// Pretty, two-space indent, no final line break.
std::string serialize_recent_projects_file(const RecentProjectsFile& file);
// A compact JSON array of the entries, in list order.
std::string serialize_recent_project_list(const std::vector<RecentProject>& projects);

}  // namespace korvane::recent_projects
