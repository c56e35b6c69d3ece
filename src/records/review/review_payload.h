// The stage review payload (`reviewPayload` of state.json): the reviewer's structured
// report with its checks, criteria, findings and change captions. Every value set of the
// report is plain text here: the submission path checks them, the record keeps what came.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/codec/record.h"

namespace korvane::records {

// Holds the reviewer's report as one ReviewPayload that owns lists of small value structs, each
// with a codec Spec that ties its members to camelCase keys. Reading and writing both go through
// those Specs, so a new member also needs an entry in its tuple. Equality is memberwise and deep,
// and the order within a list counts. Unlike Finding and Review, no type here has a holder for
// unknown members.
struct ReviewPayloadCheck {
  std::string name;
  std::string result;  // "pass" or "fail"
  std::optional<std::string> detail;
  bool operator==(const ReviewPayloadCheck&) const = default;
};

struct ReviewPayloadAc {
  std::string ac_id;
  std::string text;
  std::string status;  // "pass" or "fail"
  std::string evidence;
  bool operator==(const ReviewPayloadAc&) const = default;
};

struct ReviewPayloadHeadline {
  std::string severity;  // "critical", "recommended" or "optional"
  std::string impact;
  std::optional<std::string> source_ref;
  bool operator==(const ReviewPayloadHeadline&) const = default;
};

struct ReviewPayloadRequiredChange {
  std::string text;
  // Unset and an empty string are different values: operator== tells them apart.
  std::optional<std::string> severity_group;  // "blocking" or "recommended"; unset: ungrouped
  bool operator==(const ReviewPayloadRequiredChange&) const = default;
};

// A long-form finding of the refactor or the security review.
struct ReviewPayloadFinding {
  std::string category;
  std::string severity;  // "critical", "warning" or "info"
  std::string file;
  // The 0 is what a finding built in code starts with; in the text the Spec requires "line".
  std::int64_t line = 0;
  std::string description;
  // One member serves both reviews, because code_quality_findings and security_findings share this
  // type. Nothing in the finding says which review it came from; only the list it sits in does.
  std::string fix_or_remediation;
  bool operator==(const ReviewPayloadFinding&) const = default;
};

struct ReviewPayloadChangeAnnotation {
  std::string file;
  std::string note;
  bool operator==(const ReviewPayloadChangeAnnotation&) const = default;
};

struct ReviewPayload {
  std::string verdict;  // "approve" or "request_changes"
  std::string summary;
  // With -1 as the marker, 0 stays a real answer: nothing was reviewed. Both counts are required
  // keys, so an unreported count is stored as -1 and not by leaving the key out.
  std::int64_t files_reviewed_count = -1;   // -1: not reported
  std::int64_t phases_reviewed_count = -1;  // -1: not reported
  std::vector<ReviewPayloadCheck> automated_checks;
  std::vector<ReviewPayloadAc> acceptance_criteria;
  std::vector<ReviewPayloadHeadline> headline_findings;
  std::vector<ReviewPayloadRequiredChange> required_changes;
  std::vector<ReviewPayloadFinding> code_quality_findings;
  std::vector<ReviewPayloadFinding> security_findings;
  std::vector<std::string> decisions;
  // A payload built in code starts at revision 1; one read from text takes the number under its
  // required key.
  std::int64_t revision = 1;
  std::vector<ReviewPayloadChangeAnnotation> change_annotations;
  // Defined in review_payload.cpp: with nine lists each implicit member is large, and every
  // unit that copies a task state compiled its own copies.
  ReviewPayload() noexcept;
  // All five are declared because a declared copy or destructor stops the compiler from adding
  // moves: without the move pair, a move would quietly copy every list. The declared constructors
  // also mean that the type is no aggregate, so it is filled member by member and not with a
  // braced list of values.
  ReviewPayload(const ReviewPayload&);
  // The noexcept matters to containers: a std::vector that grows moves its elements only if their
  // move cannot throw, and copies them otherwise.
  ReviewPayload(ReviewPayload&&) noexcept;
  ReviewPayload& operator=(const ReviewPayload&);
  ReviewPayload& operator=(ReviewPayload&&) noexcept;
  ~ReviewPayload();
  bool operator==(const ReviewPayload&) const;
};

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::ReviewPayloadCheck> {
  using R = records::ReviewPayloadCheck;
  static constexpr std::string_view name = "ReviewPayloadCheck";
  // Each entry ties a stored key to a member pointer. Renaming the C++ member leaves the stored
  // form alone, while changing the quoted key makes existing records unreadable under the new
  // name.
  static inline const auto fields = std::tuple{
      req("name", &R::name),
      req("result", &R::result),
      opt("detail", &R::detail),
  };
};

template <>
struct Spec<records::ReviewPayloadAc> {
  using R = records::ReviewPayloadAc;
  static constexpr std::string_view name = "ReviewPayloadAc";
  static inline const auto fields = std::tuple{
      req("acId", &R::ac_id),
      req("text", &R::text),
      req("status", &R::status),
      req("evidence", &R::evidence),
  };
};

template <>
struct Spec<records::ReviewPayloadHeadline> {
  using R = records::ReviewPayloadHeadline;
  static constexpr std::string_view name = "ReviewPayloadHeadline";
  static inline const auto fields = std::tuple{
      req("severity", &R::severity),
      req("impact", &R::impact),
      opt("sourceRef", &R::source_ref),
  };
};

template <>
struct Spec<records::ReviewPayloadRequiredChange> {
  using R = records::ReviewPayloadRequiredChange;
  static constexpr std::string_view name = "ReviewPayloadRequiredChange";
  static inline const auto fields = std::tuple{
      req("text", &R::text),
      opt("severityGroup", &R::severity_group),
  };
};

template <>
struct Spec<records::ReviewPayloadFinding> {
  using R = records::ReviewPayloadFinding;
  static constexpr std::string_view name = "ReviewPayloadFinding";
  static inline const auto fields = std::tuple{
      req("category", &R::category),
      req("severity", &R::severity),
      req("file", &R::file),
      req("line", &R::line),
      req("description", &R::description),
      req("fixOrRemediation", &R::fix_or_remediation),
  };
};

template <>
struct Spec<records::ReviewPayloadChangeAnnotation> {
  using R = records::ReviewPayloadChangeAnnotation;
  static constexpr std::string_view name = "ReviewPayloadChangeAnnotation";
  static inline const auto fields = std::tuple{
      req("file", &R::file),
      req("note", &R::note),
  };
};

// Stands after the Specs of its element types, since a specialisation must be declared before
// anything that would instantiate it implicitly.
template <>
struct Spec<records::ReviewPayload> {
  using R = records::ReviewPayload;
  static constexpr std::string_view name = "ReviewPayload";
  // Of these keys only changeAnnotations may be missing, which reads as an empty list; an empty
  // list is in turn left out on writing. The other lists are required even when they have no
  // entries, so a report without decisions still needs an empty "decisions" array.
  static inline const auto fields = std::tuple{
      req("verdict", &R::verdict),
      req("summary", &R::summary),
      req("filesReviewedCount", &R::files_reviewed_count),
      req("phasesReviewedCount", &R::phases_reviewed_count),
      req("automatedChecks", &R::automated_checks),
      req("acceptanceCriteria", &R::acceptance_criteria),
      req("headlineFindings", &R::headline_findings),
      req("requiredChanges", &R::required_changes),
      req("codeQualityFindings", &R::code_quality_findings),
      req("securityFindings", &R::security_findings),
      req("decisions", &R::decisions),
      req("revision", &R::revision),
      dflt("changeAnnotations", &R::change_annotations).written(Write::OmitIfEmpty),
  };
};

}  // namespace korvane::codec
