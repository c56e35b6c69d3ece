// The file discipline that chat and build records share: id rules, one file per
// record in its folder under .korvane, whole-file rewrites through the atomic
// writer, the lock of one record, and the folder listing. Every text names its
// family ("chat_id not found: …", "Failed to read builds dir: …").
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/state/keyed_file_lock.h"
#include "store/state/poisonable_mutex.h"

namespace korvane::state {
class AppState;
}

namespace korvane::chats {

enum class RecordKind { chat, build };

// "<noun>_id must not be empty" for an empty or white-space id; "invalid
// <noun>_id: <id>" for one holding "/", "\", ":", NUL or "..". Otherwise the id
// is used as it stands, untrimmed, as the file name's stem.
Result<void> validate_record_id(RecordKind kind, std::string_view id);

// <root>/.korvane/chats or builds; no disk access.
std::filesystem::path records_dir(const std::filesystem::path& root, RecordKind kind);

// <records_dir>/<id>.json; no disk access.
std::filesystem::path record_path(const std::filesystem::path& root, RecordKind kind, std::string_view id);

// The folder, created with its parents, never through a link (see
// store_paths::writable_store_path): "Refused .korvane/chats: <link> is a
// symbolic link", "Failed to create chats dir: <e>".
Result<std::filesystem::path> ensure_records_dir(const std::filesystem::path& root, RecordKind kind);

// "<noun>_id not found: <id>".
std::string record_not_found(RecordKind kind, std::string_view id);

// Whether a record file stands at the path (its metadata can be read).
bool record_file_exists(const std::filesystem::path& path);

// "Failed to read <path>: <link> is a symbolic link" for a link on the way from
// .korvane down to the record file: a record is never read through one.
Result<void> refuse_linked_record_read(const std::filesystem::path& path);

// The whole file as text: "Failed to read <path>: <e>".
Result<std::string> read_record_text(const std::filesystem::path& path);

// Replaces the file whole: a temporary file of the writer's own beside it,
// renamed over it, so a reader sees the old or the new record and two writers
// never share a temporary file. "Invalid final_path (no filename): <path>",
// "Failed to write <path>: <e>", "Failed to atomically rename <path>: <e>".
Result<void> write_record_text(const std::filesystem::path& path, std::string_view text);

// One record held for a read-modify-write: the record's lock in the
// application state (threads of this process), then the keyed file lock of
// its file (other korvane processes too). Let go in the reverse order.
class HeldRecord {
 public:
  HeldRecord(HeldRecord&&) noexcept = default;
  HeldRecord& operator=(HeldRecord&&) = delete;
  ~HeldRecord() = default;

 private:
  friend Result<HeldRecord> hold_record(state::AppState& state, RecordKind kind, std::string_view id,
                                        const std::filesystem::path& path);
  HeldRecord(PoisonableMutex::Guard guard, std::shared_ptr<PoisonableMutex> lock, state::KeyedFileLock file)
      : lock_(std::move(lock)), guard_(std::move(guard)), file_(std::move(file)) {}

  std::shared_ptr<PoisonableMutex> lock_;
  PoisonableMutex::Guard guard_;
  state::KeyedFileLock file_;
};

// Waits for the record's locks: "chat_lock poisoned for <id>: <lock error>"
// when a holder failed inside, or the keyed lock's error. A record reached
// through a link is refused first: "Refused .korvane/chats/<id>.json: <link> is
// a symbolic link".
Result<HeldRecord> hold_record(state::AppState& state, RecordKind kind, std::string_view id,
                               const std::filesystem::path& path);

// Deletes the record's file under its locks; none there is success.
// "Failed to remove <path>: <e>".
Result<void> remove_record(state::AppState& state, const std::filesystem::path& root, RecordKind kind,
                           std::string_view id);

// The record files of the folder: entries whose extension is exactly ".json"
// (a temporary file of an unfinished write is passed over), in the order the
// listing gives them; none when the folder does not exist or is reached
// through a link (a warning then). "Failed to read
// chats dir: <e>" when it cannot be listed.
Result<std::vector<std::filesystem::path>> record_files(const std::filesystem::path& root, RecordKind kind);

// Writes "[chats] skipping <path>: <error>" to the error output.
void report_skipped_record(RecordKind kind, const std::filesystem::path& path, std::string_view error);

}  // namespace korvane::chats
