// The cached builder identity `<home>/.korvane/identity.json`: the record and
// reading it. (identity_cache_write.h writes it; the start-up resolution in
// identity_resolution/ refreshes it.)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/task_state/enumerated_values.h"
#include "records/task_state/owner_builder.h"

namespace korvane::identity {

// The log target of the identity module's warnings.
inline constexpr std::string_view kIdentityLogTarget = "korvane_lib::identity";

struct BuilderIdentity {
  records::IdentitySource source = records::IdentitySource::device_id;
  std::optional<std::string> login;
  std::string display_name;
  std::optional<std::string> email;
  std::optional<std::string> avatar_url;
  std::string resolved_at;  // RFC 3339; written in UTC with "Z"
  std::optional<bool> posthog_aliased;
  bool operator==(const BuilderIdentity&) const = default;
};

// None when there is no home folder.
std::optional<std::filesystem::path> identity_file_path();

// Whether a malformed cache file is logged: once per reading of the file is
// enough, so a second look at the same file stays silent.
enum class MalformedCache { warn, silent };

// None when the file is missing, unreadable or malformed (the last logged as
// "identity.json malformed, will re-resolve" unless silenced).
std::optional<BuilderIdentity> read_identity_file(const std::filesystem::path& path,
                                                  MalformedCache malformed = MalformedCache::warn);

// read_identity_file of identity_file_path(); none without a home folder.
std::optional<BuilderIdentity> read_cached_identity();

// The builder as task owners and presence records name it (hyphenated source spellings).
records::OwnerBuilder owner_builder_of(const BuilderIdentity& identity);

}  // namespace korvane::identity
