// One row of the session ledger (`.korvane/sessions/ledger.jsonl`): the agent CLI
// session an agent was started with, the owner it works for and its terminal
// session. Six texts, all required, written as one compact JSON line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/codec/record.h"

namespace korvane::records {

struct SessionLedgerRow {
  std::string claude_session_uuid;
  std::string owner_kind;  // "chat", "build", "stage" or "utility"
  std::string owner_id;
  std::string stage;       // the session kind as given to the spawn
  std::string spawned_at;  // "%Y-%m-%dT%H:%M:%SZ"
  std::string pty_session_id;
  bool operator==(const SessionLedgerRow&) const = default;
};

// The compact line form, without the line feed.
std::string serialize_session_ledger_row(const SessionLedgerRow& row);

// The row of one ledger line; nothing when the line breaks a reading rule.
std::optional<SessionLedgerRow> parse_ledger_line(std::string_view line);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::SessionLedgerRow> {
  using S = records::SessionLedgerRow;
  static constexpr std::string_view name = "SessionLedgerRow";
  static inline const auto fields = std::tuple{
      req("claudeSessionUuid", &S::claude_session_uuid),
      req("ownerKind", &S::owner_kind),
      req("ownerId", &S::owner_id),
      req("stage", &S::stage),
      req("spawnedAt", &S::spawned_at),
      req("ptySessionId", &S::pty_session_id),
  };
};

}  // namespace korvane::codec
