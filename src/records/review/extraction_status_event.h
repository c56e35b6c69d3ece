// The payload of the extraction status events (`ExtractionStatusEvent`): the extraction
// state as its status file holds it, with the error and agent session when set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/codec/record.h"

namespace korvane::records {

struct ExtractionStatusEvent {
  std::string status;
  std::optional<std::string> error;
  std::optional<std::string> session_id;
  bool operator==(const ExtractionStatusEvent&) const = default;
};

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::ExtractionStatusEvent> {
  using R = records::ExtractionStatusEvent;
  static constexpr std::string_view name = "ExtractionStatusEvent";
  static inline const auto fields = std::tuple{
      req("status", &R::status),
      opt("error", &R::error),
      opt("sessionId", &R::session_id),
  };
};

}  // namespace korvane::codec
