// The shared file discipline of chat and build records.
#include "pipeline/chats/record_store.h"

#include <cstdio>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/symbolic_links.h"
#include "base/utf8.h"
#include "store/state/state.h"
#include "store/store_paths/store_path.h"

namespace korvane::chats {
namespace {

namespace fs = std::filesystem;

std::string noun(RecordKind kind) { return kind == RecordKind::chat ? "chat" : "build"; }
// This plural is both the directory name on disk and the label in error texts, so changing it
// would also change where records are looked for.
std::string folder_name(RecordKind kind) { return kind == RecordKind::chat ? "chats" : "builds"; }

// A record file's path below .korvane: <folder>/<id>.json.
fs::path below_korvane(const fs::path& record) { return record.parent_path().filename() / record.filename(); }
// Counts two levels up, so it holds only for paths shaped as record_path builds them:
// <root>/.korvane/chats/a.json gives <root>/.korvane. Together with below_korvane it splits a path
// into the store folder and the part that is checked for links.
fs::path korvane_of(const fs::path& record) { return record.parent_path().parent_path(); }

}  // namespace

Result<void> validate_record_id(RecordKind kind, std::string_view id) {
  if (trim_white_space(id).empty()) return fail(noun(kind) + "_id must not be empty");
  // Any of these would let the id leave the folder or name a stream or drive.
  if (id.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos ||
      id.find("..") != std::string_view::npos) {
    // ".." is refused anywhere in the id, so "a..b" fails while "a.b" passes. The explicit length
    // 4 in the search set keeps the NUL in it; a plain literal would end before it.
    return fail("invalid " + noun(kind) + "_id: " + std::string(id));
  }
  return {};
}

fs::path records_dir(const fs::path& root, RecordKind kind) { return root / ".korvane" / folder_name(kind); }

fs::path record_path(const fs::path& root, RecordKind kind, std::string_view id) {
  // The suffix is appended to the string, not set with replace_extension, so the id "v1.2" gives
  // "v1.2.json" and not "v1.json".
  return records_dir(root, kind) / (std::string(id) + ".json");
}

Result<fs::path> ensure_records_dir(const fs::path& root, RecordKind kind) {
  // The link check comes before create_directories, which would otherwise follow a linked folder
  // and create directories elsewhere.
  fs::path folder = KORVANE_TRY(store_paths::writable_store_path(root / ".korvane", folder_name(kind)));
  std::error_code error;
  // A folder that is already there makes this return false without setting `error`, so the error
  // code is tested and not the result.
  fs::create_directories(folder, error);
  if (error) return fail("Failed to create " + folder_name(kind) + " dir: " + io_error_text(error));
  return folder;
}

std::string record_not_found(RecordKind kind, std::string_view id) {
  return noun(kind) + "_id not found: " + std::string(id);
}

bool record_file_exists(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as a
  // file standing here.
  return fs::exists(fs::symlink_status(path, error));
}

Result<void> refuse_linked_record_read(const fs::path& path) {
  if (auto link = first_symbolic_link(korvane_of(path), below_korvane(path)))
    return fail("Failed to read " + path.string() + ": " + link->string() + " is a symbolic link");
  return {};
}

Result<std::string> read_record_text(const fs::path& path) {
  auto text = read_text_file(path, {.max_bytes = file_limits::document});
  if (!text) return fail("Failed to read " + path.string() + ": " + text.error());
  return text;
}

Result<void> write_record_text(const fs::path& path, std::string_view text) {
  auto written = try_write_file_atomic(path, text);
  if (written) return {};
  const FileFailure& failure = written.error();
  switch (failure.step) {
    case FileStep::no_file_name: return fail("Invalid final_path (no filename): " + path.string());
    case FileStep::rename:
      return fail("Failed to atomically rename " + path.string() + ": " + io_error_text(failure.error_number));
    default: return fail("Failed to write " + path.string() + ": " + io_error_text(failure.error_number));
  }
}

Result<HeldRecord> hold_record(state::AppState& state, RecordKind kind, std::string_view id, const fs::path& path) {
  // Every change of a record holds it first, so none is ever written through a link.
  KORVANE_TRY(store_paths::writable_store_path(korvane_of(path), below_korvane(path)));
  // The thread lock is taken before the file lock by every caller, since all come through here.
  // Two changes of one record therefore cannot each hold one lock while waiting for the other.
  auto lock = KORVANE_TRY(kind == RecordKind::chat ? state.lock_for_chat(id) : state.lock_for_build(id));
  auto guard = KORVANE_TRY(lock->lock_or_fail(noun(kind) + "_lock poisoned for " + std::string(id) + ": "));
  auto file = KORVANE_TRY(state::lock_guarded_path(path));
  // The guard refers to a mutex owned by the shared pointer, so both travel together. HeldRecord
  // declares the pointer before the guard, and members are destroyed in reverse, so the mutex
  // outlives its guard.
  return HeldRecord(std::move(guard), std::move(lock), std::move(file));
}

Result<void> remove_record(state::AppState& state, const fs::path& root, RecordKind kind, std::string_view id) {
  KORVANE_TRY(validate_record_id(kind, id));
  const fs::path path = record_path(root, kind, id);
  // Held before the existence test. change_record looks for the file under the same locks, so a
  // change that is under way finishes before the deletion and cannot write the record back after
  // it.
  auto held = KORVANE_TRY(hold_record(state, kind, id, path));
  if (!record_file_exists(path)) return {};
  std::error_code error;
  fs::remove(path, error);
  if (error) return fail("Failed to remove " + path.string() + ": " + io_error_text(error));
  return {};
}

Result<std::vector<fs::path>> record_files(const fs::path& root, RecordKind kind) {
  std::vector<fs::path> files;
  const auto readable = store_paths::readable_store_path(root / ".korvane", folder_name(kind));
  if (!readable) return files;
  const fs::path folder = *readable;
  std::error_code error;
  // An error while testing also yields false and so an empty list; the failure reported below is
  // that of opening a folder that was found.
  if (!fs::exists(folder, error)) return files;
  fs::directory_iterator it(folder, error);
  if (error) return fail("Failed to read " + folder_name(kind) + " dir: " + io_error_text(error));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;  // an entry the listing cannot deliver ends it quietly
    // The comparison is exact: "a.json" is kept, "a.json.tmp" and "A.JSON" are passed over, and so
    // is a file named just ".json", whose extension is empty.
    if (it->path().extension() != ".json") continue;
    const fs::path name = it->path().filename();
    // Each entry is checked as well as the folder, so one linked file drops out of the list
    // without failing it.
    if (store_paths::readable_store_path(root / ".korvane", folder_name(kind) / name)) files.push_back(it->path());
  }
  return files;
}

void report_skipped_record(RecordKind kind, const fs::path& path, std::string_view error) {
  const std::string line = "[" + folder_name(kind) + "] skipping " + path.string() + ": " + std::string(error) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace korvane::chats
