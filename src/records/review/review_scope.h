// What a review run covers (`ReviewScope`): one lens over one taxonomy area, explicit paths,
// the changes since a release tag, a time window, or the builder's own words. An object
// tagged by `kind`, which may stand anywhere on reading and is written first.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/codec/record.h"
#include "base/codec/tagged_union.h"

namespace korvane::records {

struct ScopeCell {
  std::string lens;
  std::string area;  // the area's key in the taxonomy
  bool operator==(const ScopeCell&) const = default;
};

struct ScopePaths {
  std::vector<std::string> paths;
  bool operator==(const ScopePaths&) const = default;
};

struct ScopeRelease {
  std::string release;  // the release tag
  bool operator==(const ScopeRelease&) const = default;
};

// Lower and upper time bounds as handed to git's history listing.
struct ScopeTimeWindow {
  std::string from;
  std::string to;
  bool operator==(const ScopeTimeWindow&) const = default;
};

struct ScopeFreeform {
  std::string description;
  bool operator==(const ScopeFreeform&) const = default;
};

using ReviewScope = std::variant<ScopeCell, ScopePaths, ScopeRelease, ScopeTimeWindow, ScopeFreeform>;

// A scope from a command or tool argument, as text or as a parsed value.
CodecResult<ReviewScope> deserialize_review_scope(std::string_view text);
CodecResult<ReviewScope> deserialize_review_scope_value(const nlohmann::json& value);

// Appends the compact form.
void serialize_review_scope(std::string& out, const ReviewScope& scope);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct TaggedSpec<records::ReviewScope> {
  static constexpr std::string_view name = "ReviewScope";
  static constexpr std::array<std::string_view, 5> tags{"cell", "paths", "release", "timeWindow", "freeform"};
};

template <>
struct Spec<records::ScopeCell> {
  static constexpr std::string_view name = "variant ReviewScope::Cell";
  static inline const auto fields = std::tuple{
      req("lens", &records::ScopeCell::lens),
      req("area", &records::ScopeCell::area),
  };
};

template <>
struct Spec<records::ScopePaths> {
  static constexpr std::string_view name = "variant ReviewScope::Paths";
  static inline const auto fields = std::tuple{req("paths", &records::ScopePaths::paths)};
};

template <>
struct Spec<records::ScopeRelease> {
  static constexpr std::string_view name = "variant ReviewScope::Release";
  static inline const auto fields = std::tuple{req("release", &records::ScopeRelease::release)};
};

template <>
struct Spec<records::ScopeTimeWindow> {
  static constexpr std::string_view name = "variant ReviewScope::TimeWindow";
  static inline const auto fields = std::tuple{
      req("from", &records::ScopeTimeWindow::from),
      req("to", &records::ScopeTimeWindow::to),
  };
};

template <>
struct Spec<records::ScopeFreeform> {
  static constexpr std::string_view name = "variant ReviewScope::Freeform";
  static inline const auto fields = std::tuple{req("description", &records::ScopeFreeform::description)};
};

}  // namespace korvane::codec
