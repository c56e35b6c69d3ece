// The ledger file's operations.
#include "agents/session_ledger/session_ledger.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/codec/json_lines.h"
#include "records/task_state/stage_state.h"
#include "store/state/keyed_file_lock.h"
#include "store/store_paths/store_path.h"

namespace korvane::session_ledger {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLedgerInStore = "sessions/ledger.jsonl";

// A chat's and a build's rows belong to those owners, whatever their id looks like.
bool row_of_task(const records::SessionLedgerRow& row, std::string_view task_id) {
  return row.owner_id == task_id && (row.owner_kind == "stage" || row.owner_kind == "utility");
}

}  // namespace

fs::path session_ledger_path(const fs::path& project_root) { return project_root / ".korvane" / kLedgerInStore; }

std::optional<std::string_view> ledger_owner_kind(std::string_view spawn_key) {
  if (spawn_key == "run") return std::nullopt;
  if (spawn_key == "chat") return "chat";
  if (spawn_key == "build") return "build";
  if (std::ranges::find(records::kStageNames, spawn_key) != records::kStageNames.end()) return "stage";
  return "utility";
}

Result<void> append_ledger_row(const fs::path& project_root, const records::SessionLedgerRow& row) {
  const fs::path file = KORVANE_TRY(store_paths::writable_store_path(project_root / ".korvane", kLedgerInStore));
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return fail("Failed to create .korvane/sessions dir: " + io_error_text(error));
  auto held = KORVANE_TRY(state::lock_guarded_path(file));
  auto appended = try_append_line(file, records::serialize_session_ledger_row(row));
  if (appended) return {};
  const std::string cause = file_failure_cause(appended.error());
  if (appended.error().step == FileStep::write) return fail("Failed to append ledger row: " + cause);
  return fail("Failed to open ledger.jsonl: " + cause);
}

Result<std::size_t> remove_task_ledger_rows(const fs::path& project_root, std::string_view task_id) {
  if (!store_paths::readable_store_path(project_root / ".korvane", kLedgerInStore)) return std::size_t{0};
  const fs::path file = KORVANE_TRY(store_paths::writable_store_path(project_root / ".korvane", kLedgerInStore));
  auto held = KORVANE_TRY(state::lock_guarded_path(file));
  const std::string text = KORVANE_TRY(codec::read_json_lines_text(file));
  std::string kept;
  kept.reserve(text.size());
  std::size_t removed = 0;
  // Line by line with each line's own break, so what stays is exactly what was there.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line = std::string_view(text).substr(start, next - start);
    auto row = records::parse_ledger_line(line);
    if (row && row_of_task(*row, task_id)) {
      ++removed;
    } else {
      kept.append(line);
    }
    start = next;
  }
  if (removed > 0) KORVANE_TRY(write_file_atomic(file, kept));
  return removed;
}

Result<std::vector<records::SessionLedgerRow>> load_session_ledger(const fs::path& project_root) {
  if (!store_paths::readable_store_path(project_root / ".korvane", kLedgerInStore)) return {};

  const std::string text = KORVANE_TRY(codec::read_json_lines_text(session_ledger_path(project_root)));
  std::vector<records::SessionLedgerRow> rows;
  for (const auto& line : codec::json_lines_of(text))
    if (auto row = records::parse_ledger_line(line.text)) rows.push_back(std::move(*row));
  return rows;
}

Result<std::optional<records::SessionLedgerRow>> latest_ledger_session(const fs::path& project_root,
                                                                       std::string_view owner_kind,
                                                                       std::string_view owner_id,
                                                                       std::optional<std::string_view> stage) {
  auto rows = KORVANE_TRY(load_session_ledger(project_root));
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (row->owner_kind != owner_kind || row->owner_id != owner_id) continue;
    if (stage && row->stage != *stage) continue;
    return std::optional(std::move(*row));
  }
  return std::optional<records::SessionLedgerRow>();
}

}  // namespace korvane::session_ledger
