// The session ledger: an append-only JSON-lines file in the project folder tying
// every agent CLI session to what it worked for, so an owner can resume its newest
// session and a task can list its sessions. Appends within the program are
// serialised by the caller (the application state's `session_ledger_mutex`), and
// every append and rewrite takes the ledger's keyed file lock, so a rewrite never
// loses a row appended meanwhile (by this process or another korvane); loads take
// no lock and skip a line that is still being written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/session_ledger/session_ledger_row.h"

namespace korvane::session_ledger {

// <root>/.korvane/sessions/ledger.jsonl
std::filesystem::path session_ledger_path(const std::filesystem::path& project_root);

// The owner kind of a session started for `spawn_key`: "chat", "build", "stage" for
// the six stage names, none for the run terminal ("run"), "utility" for any other
// key. Keys compare byte for byte.
std::optional<std::string_view> ledger_owner_kind(std::string_view spawn_key);

// Appends the row's line with one write, creating the folder and file when missing.
// Never through a link (see store_paths::writable_store_path): "Refused
// .korvane/sessions/ledger.jsonl: {link} is a symbolic link". Errors: "Failed to
// create .korvane/sessions dir: {e}", "Failed to open ledger.jsonl: {e}" (also
// "not a regular file"), "Failed to append ledger row: {e}".
Result<void> append_ledger_row(const std::filesystem::path& project_root, const records::SessionLedgerRow& row);

// Rewrites the ledger without the rows of a deleted task: those whose owner id is
// the task's and whose owner is a task (kind "stage" or "utility"; a chat or a
// build is an owner of its own). Every other line stays byte for byte, a line that
// does not read as a row included (a torn line stays as it is). A missing ledger,
// or one without such rows, is left untouched. Answers how many rows went.
// Errors: those of the lock ("Failed to lock ledger.jsonl: {e}"), "Failed to read
// ledger.jsonl: {e}", the refused link of append_ledger_row, and the atomic write's.
Result<std::size_t> remove_task_ledger_rows(const std::filesystem::path& project_root, std::string_view task_id);

// Every row in file order; a missing ledger, or one reached through a link (a
// warning then), is empty and a damaged line costs only itself. Error: "Failed to read ledger.jsonl: {e}".
Result<std::vector<records::SessionLedgerRow>> load_session_ledger(const std::filesystem::path& project_root);

// The last row of the owner (and of `stage`, when given); none when no row matches.
Result<std::optional<records::SessionLedgerRow>> latest_ledger_session(const std::filesystem::path& project_root,
                                                                       std::string_view owner_kind,
                                                                       std::string_view owner_id,
                                                                       std::optional<std::string_view> stage);

}  // namespace korvane::session_ledger
