// The ledger row's line form through the record table.
#include "records/session_ledger/session_ledger_row.h"

namespace korvane::records {

std::string serialize_session_ledger_row(const SessionLedgerRow& row) { return codec::to_compact(row); }

std::optional<SessionLedgerRow> parse_ledger_line(std::string_view line) {
  auto row = codec::from_text<SessionLedgerRow>(line);
  if (!row) return std::nullopt;
  return std::move(*row);
}

}  // namespace korvane::records
