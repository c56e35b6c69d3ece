// OwnerBuilder: the builder who created a task (`ownerBuilder` of state.json), copied from
// the local identity when the task is stamped with its owner device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/codec/record.h"
#include "records/task_state/enumerated_values.h"

namespace korvane::records {

struct OwnerBuilder {
  std::string source;  // "github", "git-config" or "device-id" as written
  std::optional<std::string> login;
  std::string display_name;
  std::optional<std::string> avatar_url;
  bool operator==(const OwnerBuilder&) const = default;
};

// The owner record spells the identity sources with hyphens ("git-config"), unlike the
// identity cache file ("git_config").
std::string_view owner_source_text(IdentitySource source);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::OwnerBuilder> {
  static constexpr std::string_view name = "OwnerBuilder";
  static inline const auto fields = std::tuple{
      req("source", &records::OwnerBuilder::source),
      opt("login", &records::OwnerBuilder::login),
      req("displayName", &records::OwnerBuilder::display_name),
      opt("avatarUrl", &records::OwnerBuilder::avatar_url),
  };
};

}  // namespace korvane::codec
