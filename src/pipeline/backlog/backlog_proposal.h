// The builder's answer to an agent's backlog proposal: the two records of the
// answer, and the kept items written as backlog items before the waiting tool
// call, if it still waits, is told what became of each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pipeline/backlog/backlog_item.h"
#include "base/result.h"
#include "base/codec/record.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::backlog {

// Who proposed the batch and where.
struct ProposalProvenance {
  std::string agent;
  std::string origin_descriptor;
};

// The builder's decision on one proposed item, with its fields as left in the dialog.
struct ProposalResolution {
  bool keep = false;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> type;
  std::optional<std::string> epic;
  std::optional<std::string> module;
  std::optional<std::string> size;
  std::optional<std::vector<std::string>> labels;
  std::optional<std::string> reason;
  std::optional<std::string> key;
  std::optional<std::vector<std::string>> depends_on;
};

// Writes every kept item as a new backlog item (grooming "pending"), resolves
// `dependsOn` entries that name a sibling's key to its new id, requests the
// backlog commit, emits "korvane:backlog-changed" and queues grooming when any
// was created, then answers the waiting proposal; a failed answer (nobody
// waits any more) is only printed ("[backlog proposal] could not resolve {id}: {e}").
// This is the only way a proposed item reaches the backlog. Answers the
// created items in proposal order. Errors: backlog_dir's, "Failed to create
// backlog directory: {e}", "Backlog item title cannot be empty", the size's,
// "Failed to write proposed backlog item: {e}", the dependency update's.
//
// A caller that holds a lock of its own passes `groom_later`, gets the ids to
// groom there instead, and queues them (enqueue_grooming) once its lock is let
// go: grooming launches agents, which never happens under a lock.
Result<std::vector<BacklogItem>> respond_to_proposal(state::AppState& state, const platform::AppHandlePtr& app,
                                                     std::string_view request_id, const ProposalProvenance& provenance,
                                                     const std::vector<ProposalResolution>& items,
                                                     std::vector<std::string>* groom_later = nullptr);

}  // namespace korvane::backlog

namespace korvane::codec {

template <>
struct Spec<backlog::ProposalProvenance> {
  using R = backlog::ProposalProvenance;
  static constexpr std::string_view name = "ProposalProvenance";
  static inline const auto fields = std::tuple{
      req("agent", &R::agent),
      req("originDescriptor", &R::origin_descriptor),
  };
};

template <>
struct Spec<backlog::ProposalResolution> {
  using R = backlog::ProposalResolution;
  static constexpr std::string_view name = "ProposalResolution";
  // The array form may stop after any value past `keep`.
  static inline const auto fields = std::tuple{
      req("keep", &R::keep),
      opt("title", &R::title).may_end_array(),
      opt("description", &R::description).may_end_array(),
      opt("type", &R::type).may_end_array(),
      opt("epic", &R::epic).may_end_array(),
      opt("module", &R::module).may_end_array(),
      opt("size", &R::size).may_end_array(),
      opt("labels", &R::labels).may_end_array(),
      opt("reason", &R::reason).may_end_array(),
      opt("key", &R::key).may_end_array(),
      opt("dependsOn", &R::depends_on).may_end_array(),
  };
};

}  // namespace korvane::codec
