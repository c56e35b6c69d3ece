// Typed reading, writing, listing and the read-modify-write frame over the
// shared record discipline, for ChatRecord and BuildRecord alike.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "pipeline/chats/record_store.h"
#include "base/codec/record.h"

namespace korvane::chats {

// The record in the file: the refusal of refuse_linked_record_read, "Failed to
// read <path>: <e>", "Failed to parse <path>: <e>".
template <class Record>
Result<Record> read_record(const std::filesystem::path& path) {
  KORVANE_TRY(refuse_linked_record_read(path));
  const std::string text = KORVANE_TRY(read_record_text(path));
  auto record = codec::from_text<Record>(text);
  if (!record) return fail("Failed to parse " + path.string() + ": " + record.error().text());
  return std::move(*record);
}

// The record written whole, pretty-printed.
template <class Record>
Result<void> write_record(const std::filesystem::path& path, const Record& record) {
  return write_record_text(path, codec::to_pretty(record));
}

// Every readable record of the folder, unsorted; a file that fails to read
// costs only its own entry (and one line on the error output). No lock: each
// file is replaced whole by rename, so it reads as before or after.
template <class Record>
Result<std::vector<Record>> list_records(const std::filesystem::path& root, RecordKind kind) {
  std::vector<Record> records;
  for (const auto& path : KORVANE_TRY(record_files(root, kind))) {
    auto record = read_record<Record>(path);
    if (!record) {
      report_skipped_record(kind, path, record.error());
      continue;
    }
    records.push_back(std::move(*record));
  }
  return records;
}

// The frame of every change to an existing record: the id checked, the
// record's locks held throughout, "<noun>_id not found: <id>" without a file,
// then read, `change` (void(Record&)), the folder ensured and the whole record
// written back. A failure leaves the stored file as it was.
template <class Record, class Change>
Result<void> change_record(state::AppState& state, const std::filesystem::path& root, RecordKind kind,
                           std::string_view id, Change&& change) {
  KORVANE_TRY(validate_record_id(kind, id));
  const std::filesystem::path path = record_path(root, kind, id);
  auto held = KORVANE_TRY(hold_record(state, kind, id, path));
  if (!record_file_exists(path)) return fail(record_not_found(kind, id));
  Record record = KORVANE_TRY(read_record<Record>(path));
  std::forward<Change>(change)(record);
  KORVANE_TRY(ensure_records_dir(root, kind));
  return write_record(path, record);
}

// A stored record of the same id at creation: chats keep theirs (the front end
// may create a tab's chat again), builds are replaced whole.
enum class WhenStored { keep, replace };

// The record written under its locks once the id is checked and the folder ensured.
template <class Record>
Result<void> create_record(state::AppState& state, const std::filesystem::path& root, RecordKind kind,
                           std::string_view id, const Record& record, WhenStored when_stored) {
  KORVANE_TRY(validate_record_id(kind, id));
  const std::filesystem::path path = record_path(root, kind, id);
  auto held = KORVANE_TRY(hold_record(state, kind, id, path));
  KORVANE_TRY(ensure_records_dir(root, kind));
  if (when_stored == WhenStored::keep && record_file_exists(path)) return {};
  return write_record(path, record);
}

// The conversation the record's tab resumes; none: a fresh one.
template <class Record>
Result<void> set_record_session(state::AppState& state, const std::filesystem::path& root, RecordKind kind,
                                std::string_view id, std::optional<std::string> session_id) {
  return change_record<Record>(state, root, kind, id,
                               [&](Record& record) { record.last_session_id = std::move(session_id); });
}

// `title` stored as given; a true `user_renamed` turns the record's flag on, false leaves it.
template <class Record>
Result<void> retitle_record(state::AppState& state, const std::filesystem::path& root, RecordKind kind,
                            std::string_view id, std::string title, bool user_renamed) {
  return change_record<Record>(state, root, kind, id, [&](Record& record) {
    record.title = std::move(title);
    if (user_renamed) record.user_renamed = true;
  });
}

}  // namespace korvane::chats
