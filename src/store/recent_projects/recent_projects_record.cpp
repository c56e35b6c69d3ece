// Field tables of the recent-projects records.
#include "store/recent_projects/recent_projects_record.h"

#include "base/codec/record.h"

namespace korvane::codec {

// Ties JSON member names to struct members, one table per record, for the codec calls below. The
// quoted names are the stored format, so `opened_at` can be renamed in C++ while "openedAt" stays.
// Both specialisations must stand before the code that uses them.
template <>
struct Spec<recent_projects::RecentProject> {
  static constexpr std::string_view name = "RecentProject";
  static inline const auto fields = std::tuple{
      req("path", &recent_projects::RecentProject::path),
      req("name", &recent_projects::RecentProject::name),
      req("openedAt", &recent_projects::RecentProject::opened_at),
  };
};

template <>
struct Spec<recent_projects::RecentProjectsFile> {
  static constexpr std::string_view name = "RecentProjectsFile";
  static inline const auto fields = std::tuple{
      req("projects", &recent_projects::RecentProjectsFile::projects),
  };
};

}  // namespace korvane::codec

namespace korvane::recent_projects {

CodecResult<RecentProjectsFile> parse_recent_projects_file(std::string_view text) {
  return codec::from_text<RecentProjectsFile>(text);
}

std::string serialize_recent_projects_file(const RecentProjectsFile& file) { return codec::to_pretty(file); }

// Gives the bare array, without the `projects` object around it that the file form has.
std::string serialize_recent_project_list(const std::vector<RecentProject>& projects) {
  return codec::to_compact(projects);
}

}  // namespace korvane::recent_projects
