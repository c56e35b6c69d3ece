// The file browsing commands: each decodes its arguments, applies the path rule
// before it asks for the project, and answers through src/knowledge/project_files. Only
// the search and the file viewer record analytics, each throttled.
#include "commands/project_files/project_files_commands.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "commands/reply/command_area_table.h"
#include "knowledge/project_files/design_files.h"
#include "knowledge/project_files/file_search.h"
#include "knowledge/project_files/file_viewer.h"
#include "knowledge/project_files/project_entries.h"
#include "knowledge/project_files/project_path.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
namespace pf = project_files;

// Answers the file browsing calls with JSON text. The dispatcher at the end hands a request to the
// table of command names, and the handler found there reads its arguments, fetches the current
// root, asks the project_files functions and turns what they return into text. KORVANE_TRY returns
// the first error, so the order of the lines decides which error a call with several problems
// gets. Analytics are sent only once there is a result to report.
constexpr std::chrono::seconds kAnalyticsInterval{5};

std::string text_answer(const std::string& text) {
  // File contents can hold any bytes, and the default dump throws on invalid UTF-8; with `replace`
  // such bytes become the replacement character. The answer is a quoted JSON string, so a"b goes
  // out as "a\"b".
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<std::string> path_exists(const AreaCall& call) {
  const auto given = KORVANE_TRY(call.arg<std::string>("path"));
  const std::string path(trim_white_space(given));
  KORVANE_TRY(pf::check_path_rule(path, true));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  bool exists = false;
  bool is_dir = false;
  // An empty path that passed the rule, such as one trimmed down from blanks, is not looked up and
  // is answered as not existing. A project must be open even then, as the root is fetched first.
  if (!path.empty()) {
    const auto target = KORVANE_TRY(pf::find_project_target(root, path));
    // Whatever is not `missing` exists, including kinds that are not reported as a folder below.
    exists = target.kind != pf::ProjectTarget::Kind::missing;
    // It only reports and opens nothing, so a link to a folder counts as the folder it leads to.
    is_dir = target.kind == pf::ProjectTarget::Kind::directory || target.kind == pf::ProjectTarget::Kind::folder_link;
  }
  // ordered_json keeps the fields in the order they are added; plain nlohmann::json would sort
  // them by name.
  nlohmann::ordered_json info;
  info["exists"] = exists;
  info["isDir"] = is_dir;
  return ordered_json_text(info);
}

Result<std::string> list_directory(const AreaCall& call) {
  const auto path = KORVANE_TRY(call.arg<std::string>("path"));
  // The path is not trimmed here, unlike in path_exists, so a folder whose name starts or ends
  // with a space is looked up as given.
  KORVANE_TRY(pf::check_path_rule(path, true));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  // Made an array from the start, so an empty folder is answered with [] and not with null.
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const auto& entry : KORVANE_TRY(pf::list_project_directory(root, path))) {
    nlohmann::ordered_json item;
    item["name"] = entry.name;
    item["isDir"] = entry.is_dir;
    item["path"] = entry.path;
    entries.push_back(std::move(item));
  }
  return ordered_json_text(entries);
}

Result<std::string> search_files(const AreaCall& call) {
  const auto query = KORVANE_TRY(call.arg<std::string>("query"));
  // Answered before the root is fetched, so an empty query succeeds with no project open and
  // records no analytics.
  if (query.empty()) return std::string("[]");
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  const auto matches = pf::search_project_files(root, query);
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (const auto& match : matches) {
    nlohmann::ordered_json item;
    item["name"] = match.name;
    item["path"] = match.path;
    item["matchIndices"] = match.match_indices;
    item["score"] = match.score;
    answer.push_back(std::move(item));
  }
  // The same key is passed for each search, so all searches share one throttle, while
  // track_file_opened passes the path and is throttled per file.
  if (telemetry::telemetry_throttle_allows(call.state, "file.searched", "", kAnalyticsInterval)) {
    // Only the length and the count are sent, not the query or the paths found. The length is in
    // bytes: "é" in UTF-8 counts as 2.
    telemetry::track(call.state, "file.searched",
                     {{"surface", "quick-open"}, {"query_length", query.size()}, {"result_count", matches.size()}});
  }
  return ordered_json_text(answer);
}

void track_file_opened(state::AppState& state, const std::string& path) {
  if (!telemetry::telemetry_throttle_allows(state, "file.opened", path, kAnalyticsInterval)) return;
  nlohmann::json properties{{"surface", "file-explorer"}};
  const std::string extension = fs::path(path).extension().string();
  // "src/a.tar.gz" gives ".gz" and is sent as "gz". "Makefile" and ".gitignore" have no extension
  // and "notes." has just the dot, so the property is left out for them, as it is for invalid
  // UTF-8, which JSON cannot carry.
  if (extension.size() > 1 && is_valid_utf8(extension)) properties["extension"] = extension.substr(1);
  telemetry::track(state, "file.opened", std::move(properties));
}

Result<std::string> read_file_content(const AreaCall& call) {
  const auto path = KORVANE_TRY(call.arg<std::string>("path"));
  KORVANE_TRY(pf::check_path_rule(path, true));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  const std::string text = KORVANE_TRY(pf::read_project_file(root, path));
  // Comes after the read, so a file that could not be read is not counted as opened.
  track_file_opened(call.state, path);
  return text_answer(text);
}

Result<std::string> read_file_at_commit(const AreaCall& call) {
  const auto path = KORVANE_TRY(call.arg<std::string>("path"));
  const auto given_commit = KORVANE_TRY(call.arg<std::string>("commit"));
  KORVANE_TRY(pf::check_path_rule(path, false));
  // The trimmed hash is both what is checked and what is handed on, so the two cannot differ. The
  // path is used as given.
  const std::string commit(trim_white_space(given_commit));
  KORVANE_TRY(pf::check_commit_hash(commit));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return text_answer(KORVANE_TRY(pf::read_file_at_commit(root, path, commit)));
}

Result<std::string> list_design_assets(const AreaCall& call) {
  const auto task_id = KORVANE_TRY(call.arg<std::string>("taskId"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return ordered_json_text(KORVANE_TRY(pf::list_design_assets(root, task_id)));
}

Result<std::string> read_design_asset(const AreaCall& call) {
  const auto task_id = KORVANE_TRY(call.arg<std::string>("taskId"));
  const auto filename = KORVANE_TRY(call.arg<std::string>("filename"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  // Sent as a JSON string whatever the asset holds, so an asset that is itself JSON arrives as
  // text and not as an object.
  return text_answer(KORVANE_TRY(pf::read_design_asset(root, task_id, filename)));
}

Result<std::string> read_design_mockup(const AreaCall& call) {
  const auto task_id = KORVANE_TRY(call.arg<std::string>("taskId"));
  const auto filename = KORVANE_TRY(call.arg<std::string>("filename"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return text_answer(KORVANE_TRY(pf::read_design_mockup(root, task_id, filename)));
}

// The handlers are local to this file and named only here for dispatch, so a new one cannot be
// reached until it has a row.
constexpr AreaCommand kProjectFiles[] = {
    {"search_files", search_files},
    {"list_directory", list_directory},
    {"path_exists", path_exists},
    {"read_file_content", read_file_content},
    {"read_file_at_commit", read_file_at_commit},
    {"list_design_assets", list_design_assets},
    {"read_design_asset", read_design_asset},
    {"read_design_mockup", read_design_mockup},
};

}  // namespace

bool dispatch_project_files_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                    platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kProjectFiles);
}

}  // namespace korvane::commands
