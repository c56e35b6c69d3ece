// Reading, defaulting and writing .korvane/config.yaml: the one way every subsystem gets
// at project settings. The file travels between builders, so its values are outside input.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/config/config_records.h"

namespace korvane::config {

inline constexpr std::string_view kConfigFileName = "config.yaml";

// The whole text of config.yaml as a document, or the reader's message (no prefix).
Result<KorvaneConfigFile> parse_config_yaml(std::string_view text);

// The document in its canonical written form, ending in a line break.
std::string render_config_yaml(const KorvaneConfig& config);

KorvaneConfig default_config();
DefaultsConfig default_defaults_config();

// `korvane_dir`/config.yaml as read: "config.yaml not found", "Failed to read
// config.yaml: <e>" or "Failed to parse config.yaml: <e>".
Result<KorvaneConfigFile> read_config_file(const std::filesystem::path& korvane_dir);

// The project's configuration: the default document when config.yaml does not exist,
// else the file's as read (no validation, nothing added).
Result<KorvaneConfig> load_config(const std::filesystem::path& korvane_dir);

// Replaces `korvane_dir`/config.yaml whole, atomically, with the document. The
// canonical form is first read back with the reader, and a document the reader
// would refuse is never written: "Failed to write config.yaml: <the reader's
// message>". An existing file keeps the builder's comments and the keys this
// program does not manage (merge_config_yaml) whenever the merged text reads as
// the same document. When it does not, the canonical form is written only if it
// drops nothing the file says (first_line_a_rewrite_drops), or the file does not
// read at all; otherwise nothing is written: "Failed to write config.yaml: the
// save cannot keep <what> in place, so nothing was written; make this change in
// config.yaml itself". The caller holds the file's keyed lock. The folder is not
// created: "Failed to write config.yaml: <e>".
Result<void> write_config_file(const std::filesystem::path& korvane_dir, const KorvaneConfig& config);

// Writes the default document over config.yaml in its canonical form (clearing
// the GitHub handle, the comments and unknown keys with the rest) and returns
// it; the folder is not created.
Result<KorvaneConfig> reset_config_file(const std::filesystem::path& korvane_dir);

// defaults.completion_mode as stored, not checked (the words in use are "merge" and
// "pull_request"); "merge" when the file or section is missing or the file cannot
// be loaded.
std::string configured_completion_mode(const std::filesystem::path& korvane_dir);

// configured_completion_mode for a caller that must act on it: an unknown stored
// value is refused with validate_completion_mode's message.
Result<std::string> valid_completion_mode(const std::filesystem::path& korvane_dir);

// defaults.worktree_assets as config.yaml stores it, none when unset or the
// configuration cannot be loaded.
std::optional<TextList> stored_worktree_assets(const std::filesystem::path& korvane_dir);

}  // namespace korvane::config
