// Reading the cached builder identity.
#include "identity/identity_file.h"

#include "base/read_text_file.h"
#include "base/rfc3339_instant.h"
#include "codec/record.h"
#include "logging/log.h"
#include "platform/dirs.h"

namespace korvane::codec {

// Turns the cached identity JSON into a checked BuilderIdentity, and that into the owner form that
// task records carry. The Spec table drives the decoding; read_cached_identity works out the path,
// and read_identity_file loads, decodes and checks the text. Failures come back as an empty
// optional, so a caller can tell a missing file from a malformed one only by the log.
template <>
struct Spec<identity::BuilderIdentity> {
  static constexpr std::string_view name = "BuilderIdentity";
  // The optional members use opt and the plain ones req. A member added to the struct is not
  // filled from the file until it has an entry here.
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

namespace korvane::identity {
namespace {

constexpr std::string_view kTarget = "korvane_lib::identity";

}  // namespace

std::optional<std::filesystem::path> identity_file_path() {
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  return *home / ".korvane" / "identity.json";
}

std::optional<BuilderIdentity> read_identity_file(const std::filesystem::path& path) {
  auto text = read_text_file(path, {.links = FileLinks::followed});
  // Returns without a log line: having no cached identity is not reported, only text that was read
  // and then rejected.
  if (!text) return std::nullopt;
  auto identity = codec::from_text<BuilderIdentity>(*text);
  if (!identity) {
    logging::log_warn(kTarget, "identity.json malformed, will re-resolve", {{"error", identity.error().text()}});
    return std::nullopt;
  }
  // The time is a timestamp in the file's own form; text that is none makes the file as
  // malformed as a missing member would.
  if (!parse_rfc3339(identity->resolved_at)) {
    logging::log_warn(kTarget, "identity.json malformed, will re-resolve",
                      {{"error", "invalid resolved_at `" + identity->resolved_at + "`"}});
    return std::nullopt;
  }
  return std::move(*identity);
}

std::optional<BuilderIdentity> read_cached_identity() {
  auto path = identity_file_path();
  if (!path) return std::nullopt;
  return read_identity_file(*path);
}

// Email, resolved_at and posthog_aliased are not passed on, so records built from the result do
// not carry them.
records::OwnerBuilder owner_builder_of(const BuilderIdentity& identity) {
  return {
      .source = std::string(records::owner_source_text(identity.source)),
      .login = identity.login,
      .display_name = identity.display_name,
      .avatar_url = identity.avatar_url,
  };
}

}  // namespace korvane::identity
