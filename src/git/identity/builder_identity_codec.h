// The record table of BuilderIdentity: the keys of identity.json in their written
// order, "source", "display_name" and "resolved_at" required, the rest left out
// when absent. Shared by the reader and the writer of the cache.
#pragma once

#include "base/codec/record.h"
#include "git/identity/identity_file.h"

namespace korvane::codec {

template <>
struct Spec<identity::BuilderIdentity> {
  static constexpr std::string_view name = "BuilderIdentity";
  static inline const auto fields = std::tuple{
      req("source", &identity::BuilderIdentity::source),
      opt("login", &identity::BuilderIdentity::login),
      req("display_name", &identity::BuilderIdentity::display_name),
      opt("email", &identity::BuilderIdentity::email),
      opt("avatar_url", &identity::BuilderIdentity::avatar_url),
      req("resolved_at", &identity::BuilderIdentity::resolved_at),
      opt("posthog_aliased", &identity::BuilderIdentity::posthog_aliased),
  };
};

}  // namespace korvane::codec
