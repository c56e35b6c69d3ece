// Writing the cached builder identity: the whole file replaced at once through a
// temporary file of its own, under the keyed lock of the cache path, so two
// korvane processes (or the start-up resolution and the analytics identify step)
// never lose each other's change.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "base/result.h"
#include "git/identity/identity_file.h"

namespace korvane::identity {

// The file form: pretty-printed with two-space indentation, keys in the record's
// order, absent fields left out, no line break at the end, `resolved_at` in UTC
// with "Z" and 0, 3, 6 or 9 fraction digits. "Failed to serialise identity:
// invalid resolved_at `<text>`" when the time is no RFC 3339 date-time.
Result<std::string> identity_file_text(const BuilderIdentity& identity);

// Creates the cache's folder when missing (private to the user: it also holds
// the analytics files), then replaces the file whole (mode 0600, the e-mail is
// the builder's own). Errors: "Failed to create <folder>: <cause>", "Failed to
// lock ...", "Failed to serialise identity: ...", "Failed to write <path>:
// <cause>", "Failed to rename over <path>: <cause>". A failed write leaves the
// old file as it was and no temporary file behind.
Result<void> write_identity_file(const std::filesystem::path& path, const BuilderIdentity& identity);

// A read-modify-write of the cache under its keyed lock: `change` gets what the
// file holds now (none when it is missing or unreadable; a malformed file is
// not logged again) and answers the identity to write, or none to leave the
// file alone.
using IdentityChange = std::function<std::optional<BuilderIdentity>(std::optional<BuilderIdentity> current)>;
Result<void> update_identity_file(const std::filesystem::path& path, const IdentityChange& change);

}  // namespace korvane::identity
