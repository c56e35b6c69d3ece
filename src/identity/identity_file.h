// The cached builder identity `<home>/.korvane/identity.json`: reading it.
// (The start-up resolution that writes it belongs to the identity subsystem.)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/task_state/enumerated_values.h"
#include "records/task_state/owner_builder.h"

namespace korvane::identity {

struct BuilderIdentity {
  records::IdentitySource source = records::IdentitySource::device_id;
  std::optional<std::string> login;
  std::string display_name;
  std::optional<std::string> email;
  std::optional<std::string> avatar_url;
  std::string resolved_at;
  std::optional<bool> posthog_aliased;
  bool operator==(const BuilderIdentity&) const = default;
};

// None when there is no home folder.
std::optional<std::filesystem::path> identity_file_path();

// None when the file is missing, unreadable or malformed (the last logged as
// "identity.json malformed, will re-resolve").
std::optional<BuilderIdentity> read_identity_file(const std::filesystem::path& path);

// read_identity_file of identity_file_path(); none without a home folder.
std::optional<BuilderIdentity> read_cached_identity();

// The builder as task owners and presence records name it (hyphenated source spellings).
records::OwnerBuilder owner_builder_of(const BuilderIdentity& identity);

}  // namespace korvane::identity
