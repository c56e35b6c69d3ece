// The review plan that the planner agent submits (`ReviewPlan`) and the payload of
// `korvane:review-plan-changed` (`ReviewPlanEvent`): the plan when the planner submitted
// it, the error text when its run failed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/codec/record.h"
#include "records/review/review_scope.h"

namespace korvane::records {

struct ReviewPlan {
  std::string plan_id;
  ReviewScope scope;
  std::vector<std::string> lenses;
  std::string restatement;  // the planner's restatement of the builder's request
  bool operator==(const ReviewPlan&) const = default;
};

enum class ReviewPlanStatus { completed, failed };

struct ReviewPlanEvent {
  std::string plan_id;
  ReviewPlanStatus status = ReviewPlanStatus::completed;
  std::optional<ReviewPlan> plan;    // with completed
  std::optional<std::string> error;  // with failed
  bool operator==(const ReviewPlanEvent&) const = default;

  static ReviewPlanEvent completed(ReviewPlan plan);
  static ReviewPlanEvent failed(std::string plan_id, std::string error);
};

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct EnumSpec<records::ReviewPlanStatus> {
  static constexpr std::array<std::string_view, 2> names{"completed", "failed"};
};

template <>
struct Spec<records::ReviewPlan> {
  using R = records::ReviewPlan;
  static constexpr std::string_view name = "ReviewPlan";
  static inline const auto fields = std::tuple{
      req("planId", &R::plan_id),
      req("scope", &R::scope),
      req("lenses", &R::lenses),
      req("restatement", &R::restatement),
  };
};

template <>
struct Spec<records::ReviewPlanEvent> {
  using R = records::ReviewPlanEvent;
  static constexpr std::string_view name = "ReviewPlanEvent";
  static inline const auto fields = std::tuple{
      req("planId", &R::plan_id),
      req("status", &R::status),
      opt("plan", &R::plan),
      opt("error", &R::error),
  };
};

}  // namespace korvane::codec
