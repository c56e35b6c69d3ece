// ReadinessReport: the result of the five publish-readiness checks, each a ReadinessCheck
// (pass, fail with a ReadinessBlocker, or skipped), all unions tagged by `kind`.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/codec/record.h"
#include "base/codec/tagged_union.h"

namespace korvane::records {

namespace blocker {

// Models publish readiness in three layers: a report holds the checks, a failed check holds a
// blocker, and a blocker may hold details of its own. Blockers and checks are variants whose tags
// come from a TaggedSpec, matched to the alternatives by position. The structs with members each
// have a Spec that maps them to JSON keys, and serializing a report walks down through these
// tables.
struct GitNotInstalled : codec::UnitVariant {};
struct GitVersionTooOld {
  std::string found;    // the installed git version, as text
  std::string minimum;  // the lowest accepted version, as text
  bool operator==(const GitVersionTooOld&) const = default;
};
struct NoRemoteConfigured : codec::UnitVariant {};
struct AuthMissing : codec::UnitVariant {};
struct PushDenied : codec::UnitVariant {};
struct PushAuthMissing : codec::UnitVariant {};
struct GhCliUnavailable : codec::UnitVariant {};
struct Unknown : codec::UnitVariant {};

}  // namespace blocker

using ReadinessBlocker =
    std::variant<blocker::GitNotInstalled, blocker::GitVersionTooOld, blocker::NoRemoteConfigured, blocker::AuthMissing,
                 blocker::PushDenied, blocker::PushAuthMissing, blocker::GhCliUnavailable, blocker::Unknown>;

namespace readiness {

// As the first alternative of ReadinessCheck, this is what a default-constructed check holds.
struct Pass : codec::UnitVariant {};
struct Fail {
  // Defaults to GitNotInstalled, the first alternative, so set it whenever a Fail is built.
  ReadinessBlocker reason;
  std::string remediation;
  std::optional<std::string> detail;
  bool operator==(const Fail&) const = default;
};
struct Skipped {
  std::string because;
  bool operator==(const Skipped&) const = default;
};

}  // namespace readiness

using ReadinessCheck = std::variant<readiness::Pass, readiness::Fail, readiness::Skipped>;

// A plain ReadinessReport{} has overall_ok false, yet its five checks hold Pass. Start from
// not_yet_probed_report() when nothing has been checked.
struct ReadinessReport {
  // Stored, not derived from the checks: code that fills or changes a check has to set this as
  // well.
  bool overall_ok = false;
  std::string checked_at;
  ReadinessCheck git_present;
  ReadinessCheck remote_configured;
  ReadinessCheck auth_available;
  ReadinessCheck push_allowed;
  // Plain text beside the checks and not a check itself: setting it changes neither git_present
  // nor overall_ok.
  std::optional<std::string> git_advisory;
  ReadinessCheck gh_ready;
  bool operator==(const ReadinessReport&) const = default;
};

// The report that stands before any check ran: not ok, no time, every check skipped
// "not yet probed", no advisory.
ReadinessReport not_yet_probed_report();

// Compact JSON text.
std::string serialize_readiness_report(const ReadinessReport& report);

}  // namespace korvane::records

namespace korvane::codec {

// The order must follow the ReadinessBlocker alternatives, for example PushDenied and "pushDenied"
// both at index 4. An added blocker needs its tag at the same place.
template <>
struct TaggedSpec<records::ReadinessBlocker> {
  static constexpr std::string_view name = "ReadinessBlocker";
  static constexpr std::array<std::string_view, 8> tags{"gitNotInstalled",  "gitVersionTooOld", "noRemoteConfigured",
                                                        "authMissing",      "pushDenied",       "pushAuthMissing",
                                                        "ghCliUnavailable", "unknown"};
};

template <>
struct Spec<records::blocker::GitVersionTooOld> {
  using T = records::blocker::GitVersionTooOld;
  static constexpr std::string_view name = "ReadinessBlocker::GitVersionTooOld";
  static inline const auto fields = std::tuple{req("found", &T::found), req("minimum", &T::minimum)};
};

template <>
struct TaggedSpec<records::ReadinessCheck> {
  static constexpr std::string_view name = "ReadinessCheck";
  static constexpr std::array<std::string_view, 3> tags{"pass", "fail", "skipped"};
};

// The blocker is nested under "reason" with its own `kind`, so a failed check has two tags:
// {"kind":"fail","reason":{"kind":"authMissing"},"remediation":"R"}. The "detail" key is left out
// when there is no detail.
template <>
struct Spec<records::readiness::Fail> {
  using T = records::readiness::Fail;
  static constexpr std::string_view name = "ReadinessCheck::Fail";
  static inline const auto fields = std::tuple{
      req("reason", &T::reason),
      req("remediation", &T::remediation),
      opt("detail", &T::detail),
  };
};

template <>
struct Spec<records::readiness::Skipped> {
  using T = records::readiness::Skipped;
  static constexpr std::string_view name = "ReadinessCheck::Skipped";
  static inline const auto fields = std::tuple{req("because", &T::because)};
};

template <>
struct Spec<records::ReadinessReport> {
  using T = records::ReadinessReport;
  static constexpr std::string_view name = "ReadinessReport";
  static inline const auto fields = std::tuple{
      req("overallOk", &T::overall_ok),         req("checkedAt", &T::checked_at),
      req("gitPresent", &T::git_present),       req("remoteConfigured", &T::remote_configured),
      req("authAvailable", &T::auth_available), req("pushAllowed", &T::push_allowed),
      opt("gitAdvisory", &T::git_advisory),     req("ghReady", &T::gh_ready),
  };
};

}  // namespace korvane::codec
