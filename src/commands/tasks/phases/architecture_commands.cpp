// Architecture decisions, the architecture reset and scope reclassifications.
#include "commands/tasks/phases/architecture_commands.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/codec/json_parse.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "agents/pty/session_input.h"
#include "records/task_id/task_id.h"
#include "store/task_store/task_event_queries.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"

namespace korvane::commands::tasks {
namespace {

constexpr std::string_view kArchitecture = "architecture";
constexpr std::string_view kSectionHeading = "\n## Architecture";

// The events of state.json read loosely: anything unreadable is no events.
std::vector<nlohmann::json> events_of_state_file(const std::filesystem::path& task_folder) {
  auto text = read_text_file(task_folder / task_store::kStateFileName);
  if (!text) return {};
  auto value = codec::parse_json(*text);
  if (!value || !value->is_object()) return {};
  auto events = value->find("events");
  if (events == value->end() || !events->is_array()) return {};
  return events->get<std::vector<nlohmann::json>>();
}

std::vector<std::string> cleaned(const std::vector<std::string>& items) {
  std::vector<std::string> kept;
  for (const auto& item : items) {
    std::string_view trimmed = trim_white_space(item);
    if (!trimmed.empty()) kept.emplace_back(trimmed);
  }
  return kept;
}

std::string item_list(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += "\n";
    text += "- " + item;
  }
  return text;
}

// The document without its architecture section; none when nothing is cut.
std::optional<std::string> without_architecture_section(const std::string& document) {
  const std::size_t start = document.find(kSectionHeading);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t next = document.find("\n## ", start + kSectionHeading.size());
  std::string result;
  if (next != std::string::npos) {
    result = document.substr(0, start) + document.substr(next);
  } else {
    // Trailing white space goes; the view trim gives back points into the text.
    const std::string_view before(document.data(), start);
    const std::string_view trimmed = trim_white_space(before);
    const std::size_t kept = trimmed.empty() ? 0 : trimmed.data() + trimmed.size() - before.data();
    result = document.substr(0, kept) + "\n";
  }
  return result;
}

// 1 + the largest architecture content revision recorded, 1 when there is none.
std::int64_t next_architecture_revision(const std::vector<nlohmann::json>& events) {
  std::int64_t largest = 0;
  bool found = false;
  for (const auto& event : events) {
    if (!event.is_object()) continue;
    auto type = event.find("type");
    auto stage = event.find("stage");
    auto revision = event.find("revision");
    if (type == event.end() || *type != "stage_content_updated") continue;
    if (stage == event.end() || *stage != kArchitecture) continue;
    if (revision == event.end() || !revision->is_number_integer()) continue;
    const std::int64_t value = revision->is_number_unsigned()
                                   ? static_cast<std::int64_t>(revision->get<std::uint64_t>())
                                   : revision->get<std::int64_t>();
    if (!found || value > largest) largest = value;
    found = true;
  }
  return found ? largest + 1 : 1;
}

}  // namespace

Result<void> record_architecture_decisions(state::AppState& state, std::string_view task_id,
                                           const nlohmann::json& answers) {
  KORVANE_TRY(validate_task_id(task_id));
  const auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));
  KORVANE_TRY(task_store::update_state_json_if(folder, [&](records::StateJson& task) -> Result<bool> {
    auto& intel = task.architecture_intel;
    if (!intel || !intel->is_object()) return false;
    auto pass = intel->find("pass");
    if (pass == intel->end() || !pass->is_string() || *pass != "decisions") return false;
    (*intel)["answers"] = answers;
    task.updated_at = now_iso8601();
    return true;
  }));
  return {};
}

Result<void> reset_architecture_intel(const platform::AppHandlePtr& app, state::AppState& state,
                                      std::string_view task_id) {
  KORVANE_TRY(validate_task_id(task_id));
  const auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));

  KORVANE_TRY(task_store::update_task_document(
      folder, [](const Result<std::string>& document) -> Result<std::optional<std::string>> {
        if (!document) return std::nullopt;
        auto cut = without_architecture_section(*document);
        if (!cut || *cut == *document) return std::nullopt;
        return std::move(*cut);
      }));

  std::int64_t revision = 1;
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    revision = next_architecture_revision(task.events);
    task.architecture_intel.reset();
    if (task.stage_content) {
      task.stage_content->erase(std::string(kArchitecture));
      if (task.stage_content->empty()) task.stage_content.reset();
    }
    if (task.stages) {
      if (auto entry = task.stages->find(kArchitecture); entry != task.stages->end()) {
        entry->second.status = records::StageStatus::not_started;
        entry->second.approved_at.reset();
        entry->second.started_at.reset();
        entry->second.failed_reason.reset();
        entry->second.revision = 0;
      }
    }
    if (task.stage_approvals) task.stage_approvals->erase(std::string(kArchitecture));
    task.updated_at = now_iso8601();
    return {};
  }));

  if (app) {
    emit_to_frontend(app, "mcp:stage-content-updated",
                     {{"taskId", task_id},
                      {"stage", kArchitecture},
                      {"content", ""},
                      {"changeSummary", "Architecture reset"},
                      {"revision", revision}});
  }
  return {};
}

Result<bool> submit_scope_reclassifications(state::AppState& state, std::string_view task_id,
                                            std::vector<std::string> moved_in, std::vector<std::string> moved_out) {
  KORVANE_TRY(validate_task_id(task_id));
  moved_in = cleaned(moved_in);
  moved_out = cleaned(moved_out);
  if (moved_in.empty() && moved_out.empty()) return fail("No reclassifications to submit");
  const auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));

  const bool full_scope = release::scope_mode_is_not_initial(events_of_state_file(folder));
  const std::string prompt = build_reclassification_prompt(moved_in, moved_out, full_scope);
  // Only the scope agent may receive a rescoping instruction; with none running
  // nothing is typed, and the pane is told so.
  return pty::type_into_task_session(state, task_id, prompt, std::string_view("scope"),
                                     "Failed to write reclassification prompt to PTY: ");
}

std::string build_reclassification_prompt(const std::vector<std::string>& moved_in,
                                          const std::vector<std::string>& moved_out, bool full_scope) {
  std::vector<std::string> paragraphs;
  if (full_scope) {
    paragraphs.emplace_back(
        "The builder reclassified scope items in the pane. Apply these changes now and rescope "
        "accordingly.");
    if (!moved_in.empty()) {
      paragraphs.push_back(
          "Add to scope — for each item below, express it as a positive requirement (flip any "
          "\"No X\" / exclusion phrasing into what WILL be built) and integrate it into What "
          "We're Building, Expected Outcome, the acceptance criteria, and the implementation "
          "phases. Make sure none of these remain under Out of Scope:\n\n" +
          item_list(moved_in));
    }
    if (!moved_out.empty()) {
      paragraphs.push_back(
          "Remove from scope — for each item below, make it an Out of Scope exclusion (phrase it "
          "as something explicitly NOT being built) and remove it from the requirements, "
          "acceptance criteria, and implementation phases:\n\n" +
          item_list(moved_out));
    }
    paragraphs.emplace_back(
        "Then call korvane_update_scope with the revised full scope (increment the revision) and "
        "korvane_request_review with a one-line summary. Do not ask clarifying questions — apply "
        "the reclassification directly.");
  } else {
    paragraphs.emplace_back(
        "The builder reclassified scope items in the pane while reviewing the Intent Check "
        "summary. Apply these changes now and refine the summary accordingly. Stay on the Intent "
        "Check — this is a change request during the summary review, not approval to move on.");
    if (!moved_in.empty()) {
      paragraphs.push_back(
          "Add to scope — for each item below, express it as something the work WILL do (flip "
          "any \"No X\" / exclusion phrasing into what WILL be built) and integrate it into What "
          "We're Building and Expected Outcome. Make sure none of these remain under Out of "
          "Scope:\n\n" +
          item_list(moved_in));
    }
    if (!moved_out.empty()) {
      paragraphs.push_back(
          "Remove from scope — for each item below, make it an Out of Scope exclusion (phrase it "
          "as something explicitly NOT being built) and remove it from What We're Building and "
          "Expected Outcome:\n\n" +
          item_list(moved_out));
    }
    paragraphs.emplace_back(
        "Then call korvane_update_scope with the revised summary (increment the revision), "
        "keeping it to the three business sections — What We're Building, Expected Outcome, and "
        "Out of Scope — and call korvane_request_review with a one-line summary to re-request "
        "approval. Stay on the Intent Check; do not draft the detailed plan yet. Do not ask "
        "clarifying questions — apply the reclassification directly.");
  }
  std::string text;
  for (const auto& paragraph : paragraphs) {
    if (!text.empty()) text += "\n\n";
    text += paragraph;
  }
  return text;
}

}  // namespace korvane::commands::tasks
