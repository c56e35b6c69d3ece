// Reading and rewriting the review store's JSON-lines ledgers.
#include "reviews/store/review_store.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "base/codec/json_lines.h"
#include "base/codec/record.h"
#include "base/logging/log.h"
#include "store/store_paths/store_path.h"
#include "store/store_paths/unread_lines.h"

namespace korvane::reviews {
namespace {

constexpr std::string_view kReviewStoreTarget = "korvane_lib::reviews::store";

// The file's text, or none when it is not there. "Failed to read {name}: {cause}".
Result<std::optional<std::string>> review_store_read_text(const std::filesystem::path& file, std::string_view name) {
  // The read is bounded by file_limits::log.
  auto bytes = read_regular_file(file, {.max_bytes = file_limits::log});
  if (!bytes) {
    // Only ENOENT counts as a missing file. Any other failure must stay an error: if a denied read
    // came back as none, a change would start from an empty list and rewrite the ledger without
    // its records.
    if (bytes.error().kind == FileReadFailure::Kind::system && bytes.error().error_number == ENOENT)
      return std::optional<std::string>();
    return fail("Failed to read " + std::string(name) + ": " + bytes.error().cause);
  }
  if (!is_valid_utf8(*bytes))
    return fail("Failed to read " + std::string(name) + ": stream did not contain valid UTF-8");
  // The mark goes before the text is split, so it never becomes part of the first line and cannot
  // spoil that line's parse.
  drop_byte_order_mark(*bytes);
  return std::optional<std::string>(std::move(*bytes));
}

// One bad line costs only itself: the loop warns with its number and goes on, so the list can be
// shorter than the file. Records keep file order, which a later save writes back.
template <typename T>
Result<std::vector<T>> review_store_load_lines(const std::filesystem::path& root, std::string_view name) {
  const auto file = readable_review_file(root, name);
  if (!file) return std::vector<T>();
  const std::optional<std::string> text = KORVANE_TRY(review_store_read_text(*file, name));
  std::vector<T> records;
  if (!text) return records;
  const std::string message = "[reviews] skipping unparseable " + std::string(name) + " line";
  for (const auto& line : codec::json_lines_of(*text)) {
    auto record = codec::from_text<T>(trim_white_space(line.text));
    if (record) {
      records.push_back(std::move(*record));
    } else {
      const std::string error = record.error().text();
      logging::log_warn(kReviewStoreTarget, message, {{"line", line.number}, {"error", error}});
    }
  }
  return records;
}

// The lines of the file as it stands that do not read as a record are kept in
// <name>.unparsed, in one write, before a rewrite drops them.
template <typename T>
Result<void> review_store_keep_unparsed_lines(const std::filesystem::path& root, std::string_view name,
                                              const std::filesystem::path& file) {
  auto text = review_store_read_text(file, name);
  // An unreadable file is replaced whole, as before; a file that is not UTF-8
  // never got this far, since its load failed.
  if (!text || !*text) return {};
  // The text is read again here rather than taken from the load, so the lines kept are those in
  // the file just before it is replaced. With three lines of which the second does not parse, the
  // load gives two records, the save writes two lines, and the second goes to the .unparsed file.
  const auto unread =
      store_paths::unread_lines_of(**text, [](std::string_view line) { return codec::from_text<T>(line).has_value(); });
  const bool kept =
      KORVANE_TRY(store_paths::keep_unread_lines(root / ".korvane", std::filesystem::path("reviews") / name, unread));
  // The warning is tied to the answer of keep_unread_lines, so a rewrite that set nothing aside
  // stays quiet.
  if (kept)
    logging::log_warn(kReviewStoreTarget, "[reviews] kept unparseable lines aside before a rewrite",
                      {{"file", name}, {"kept_in", std::string(name) + ".unparsed"}});
  return {};
}

// The order matters. All records are serialised first, so a failure there leaves both the ledger
// and its .unparsed file untouched. Then the unread lines are set aside, and only then is the
// ledger replaced, since afterwards the old lines can no longer be read from it.
template <typename T>
Result<void> review_store_save_lines(const std::filesystem::path& root, std::string_view name,
                                     const std::vector<T>& records) {
  const std::filesystem::path file = KORVANE_TRY(writable_review_file(root, name));
  std::string text;
  for (const auto& record : records) {
    // Each record is serialised whole before anything of it is kept.
    std::string line;
    // An exception from the serialiser becomes a failed Result here, so callers of the save have
    // one way of handling errors.
    try {
      line = codec::to_compact(record);
    } catch (const std::exception& error) {
      return fail("Failed to serialise " + std::string(name) + " record: " + error.what());
    }
    text += line;
    text += '\n';
  }
  KORVANE_TRY(review_store_keep_unparsed_lines<T>(root, name, file));
  return rewrite_review_file(root, name, text);
}

}  // namespace

std::filesystem::path reviews_folder(const std::filesystem::path& root) { return root / ".korvane" / "reviews"; }

Result<std::filesystem::path> writable_review_file(const std::filesystem::path& root,
                                                   const std::filesystem::path& relative) {
  return store_paths::writable_store_path(root / ".korvane", std::filesystem::path("reviews") / relative);
}

std::optional<std::filesystem::path> readable_review_file(const std::filesystem::path& root,
                                                          const std::filesystem::path& relative) {
  return store_paths::readable_store_path(root / ".korvane", std::filesystem::path("reviews") / relative);
}

Result<state::KeyedFileLock> lock_review_files(const std::filesystem::path& root) {
  // The lock is taken on the folder, not on one ledger, so a change to the runs also excludes a
  // change to the findings. The caller has to hold the returned lock until its save is done.
  return state::lock_guarded_path(reviews_folder(root));
}

Result<void> rewrite_review_file(const std::filesystem::path& root, std::string_view name, std::string_view content) {
  // The path is checked before any folder is created, so a refused path leaves the disk as it was.
  const std::filesystem::path file = KORVANE_TRY(writable_review_file(root, name));
  std::error_code error;
  std::filesystem::create_directories(reviews_folder(root), error);
  if (error) return fail("Failed to create reviews directory: " + io_error_text(error));
  auto written = try_write_file_atomic(file, content);
  if (written) return {};
  const std::string shown(name);
  const FileFailure& failure = written.error();
  // Failures of the rename and the write carry their own wording and the system's error number.
  // The other three steps break out to the shared message below, whose cause comes from
  // file_failure_cause. With no default case, a compiler that checks enum switches can point out a
  // new FileStep.
  switch (failure.step) {
    case FileStep::rename:
      return fail("Failed to atomically rename " + shown + ": " + io_error_text(failure.error_number));
    case FileStep::write: return fail("Failed to write " + shown + ".tmp: " + io_error_text(failure.error_number));
    case FileStep::no_file_name:
    case FileStep::open:
    case FileStep::not_regular_file: break;
  }
  return fail("Failed to create " + shown + ".tmp: " + file_failure_cause(failure));
}

Result<std::optional<std::string>> read_review_file_text(const std::filesystem::path& root, std::string_view name) {
  const auto file = readable_review_file(root, name);
  if (!file) return std::optional<std::string>();
  return review_store_read_text(*file, name);
}

Result<std::vector<records::Review>> load_reviews(const std::filesystem::path& root) {
  return review_store_load_lines<records::Review>(root, "reviews.jsonl");
}

Result<void> save_reviews(const std::filesystem::path& root, const std::vector<records::Review>& runs) {
  return review_store_save_lines(root, "reviews.jsonl", runs);
}

Result<std::vector<records::Finding>> load_findings(const std::filesystem::path& root) {
  return review_store_load_lines<records::Finding>(root, "findings.jsonl");
}

Result<void> save_findings(const std::filesystem::path& root, const std::vector<records::Finding>& findings) {
  return review_store_save_lines(root, "findings.jsonl", findings);
}

Result<std::vector<records::Review>> load_reviews_to_change(const std::filesystem::path& root) {
  // Called only for its refusal; the path is dropped. Without it, load_reviews would answer an
  // empty list for a linked file, and the change would report a missing run instead of the link.
  KORVANE_TRY(writable_review_file(root, "reviews.jsonl"));
  return load_reviews(root);
}

Result<std::vector<records::Finding>> load_findings_to_change(const std::filesystem::path& root) {
  KORVANE_TRY(writable_review_file(root, "findings.jsonl"));
  return load_findings(root);
}

}  // namespace korvane::reviews
