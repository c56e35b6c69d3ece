// The ledger file's operations.
#include "agents/session_ledger/session_ledger.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/codec/json_lines.h"
#include "records/task_state/stage_state.h"
#include "store/store_paths/store_path.h"

namespace korvane::session_ledger {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLedgerInStore = "sessions/ledger.jsonl";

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
  auto appended = try_append_line(file, records::serialize_session_ledger_row(row));
  if (appended) return {};
  const std::string cause = file_failure_cause(appended.error());
  if (appended.error().step == FileStep::write) return fail("Failed to append ledger row: " + cause);
  return fail("Failed to open ledger.jsonl: " + cause);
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
