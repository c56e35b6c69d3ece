// The backlog item store as far as the task store needs it: the folder, item
// ids, the item file's text, reading one item and writing one back, and the
// locked changes: an item updated in place, a new item given its number and
// created without ever replacing a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pipeline/backlog/backlog_item.h"
#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::backlog {

// <root>/.korvane/backlog; the errors of current_repo_path.
Result<std::filesystem::path> backlog_dir(state::AppState& state);

// <folder>/<name> for a write, `folder` being the backlog folder: never through
// a link on the way from .korvane ("Refused .korvane/backlog/<name>: <link> is
// a symbolic link").
Result<std::filesystem::path> writable_backlog_file(const std::filesystem::path& folder, std::string_view name);

// <folder>/<name> for a read; none (after a warning) when a link is on the way.
// An empty name stands for the folder itself.
std::optional<std::filesystem::path> readable_backlog_file(const std::filesystem::path& folder, std::string_view name);

// ASCII letters and digits lower-cased, other runs as one "-", the first three
// words; "item" when nothing is left.
std::string backlog_slug(std::string_view text);

// One more than the largest number ending a "bli-…-<n>.md" name in the folder; 1 when none.
std::uint32_t next_backlog_item_number(const std::filesystem::path& folder);

// "bli-" + slug + "-" + next number.
std::string new_backlog_item_id(const std::filesystem::path& folder, std::string_view text);

// "Backlog item ID must not be empty"; "Invalid backlog item ID: {id}".
Result<void> validate_backlog_item_id(std::string_view id);

// The size trimmed and lower-cased when it is xs, s, m, l or xl; else "Invalid
// backlog item size `{text as given}`. Must be one of: xs, s, m, l, xl".
Result<std::string> parse_backlog_size(std::string_view text);

// "---\n" + front matter (rawText empty) + "---\n\n" + raw text + "\n".
std::string render_backlog_item(const BacklogItem& item);

// "Missing frontmatter open delimiter", "Missing frontmatter close delimiter",
// "Failed to parse backlog frontmatter: {e}".
Result<BacklogItem> parse_backlog_item(std::string_view text);

// The id checked, "<id>.md" read ("Failed to read backlog item {id}: {e}", also
// "{link} is a symbolic link" for a link on the way) and parsed.
Result<BacklogItem> load_backlog_item(const std::filesystem::path& folder, std::string_view id);

// Replaces "<id>.md" whole through a temporary file: the refusal of
// writable_backlog_file, "Failed to write backlog item {id}: {e}".
Result<void> store_backlog_item(const std::filesystem::path& folder, const BacklogItem& item);

// Loads "<id>.md", applies `change` and stores it, under the keyed lock of that
// file (threads and korvane processes); answers the item as stored.
Result<BacklogItem> update_backlog_item(const std::filesystem::path& folder, std::string_view id,
                                        const std::function<void(BacklogItem&)>& change);

// The same with a change that may refuse: its error is answered and nothing is written.
Result<BacklogItem> update_backlog_item_checked(const std::filesystem::path& folder, std::string_view id,
                                                const std::function<Result<void>(BacklogItem&)>& change);

// Removes "<id>.md" under the keyed lock of that file, so an update in flight
// cannot write the item back: the id's and writable_backlog_file's refusals,
// "Failed to delete backlog item {id}: {e}" (also when there is no such file).
Result<void> remove_backlog_item(const std::filesystem::path& folder, std::string_view id);

// Gives `item` the id "bli-" + slug of `text` + "-" + the next number and
// creates "<id>.md" holding the rendered item, under the keyed lock of the
// folder so two creators of this user never take one number. The file is
// created, never replaced: when the name is taken all the same (a file that a
// sync brought in, a writer outside korvane), the next number is tried. Answers
// the id; the refusal of writable_backlog_file, or `write_error_prefix`
// followed by the cause.
Result<std::string> create_backlog_item_file(const std::filesystem::path& folder, std::string_view text,
                                             BacklogItem& item, std::string_view write_error_prefix);

}  // namespace korvane::backlog
