// The builder's answer to an agent's backlog proposal: the two records of the
// answer, and the kept items written as backlog items before the waiting tool
// call is told what became of each.
#pragma once

#include <cstddef>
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
// was created, then answers the waiting proposal; a failed answer is only
// printed ("[backlog proposal] could not resolve {id}: {e}"). Answers the
// created items in proposal order. Errors: backlog_dir's, "Failed to create
// backlog directory: {e}", "Backlog item title cannot be empty", the size's,
// "Failed to write proposed backlog item: {e}", the dependency update's.
//
// When the proposal's items were already kept by keep_unanswered_proposal, the
// answer reviews those items instead: a kept decision rewrites its item with
// the builder's fields (a new item only when that one is gone), a dismissed one
// deletes it, and nobody waiting is told; the commit message is "review {n}
// kept proposed item(s)".
//
// Grooming is queued only after the proposal ledger's lock is let go; a caller
// that holds a lock of its own passes `groom_later`, gets the ids to groom
// there instead, and queues them (enqueue_grooming) once its lock is let go.
Result<std::vector<BacklogItem>> respond_to_proposal(state::AppState& state, const platform::AppHandlePtr& app,
                                                     std::string_view request_id, const ProposalProvenance& provenance,
                                                     const std::vector<ProposalResolution>& items,
                                                     std::vector<std::string>* groom_later = nullptr);

// What became of a proposal whose wait ended without the builder's answer.
struct KeptProposal {
  std::vector<BacklogItem> items;  // kept as pending backlog items, in proposal order
  std::size_t not_kept = 0;        // items without a title, which cannot be backlog items
  bool answered = false;           // the builder answered just then: their decisions stand, nothing was kept
};

// Keeps every proposed item that has a title as a pending backlog item, as the
// builder's keeping it unchanged would (ids, dependencies, commit, event,
// grooming; a size the store cannot read is left out), and remembers them for
// the builder's later answer. The errors of
// respond_to_proposal's writing; items written before a failure stay.
Result<KeptProposal> keep_unanswered_proposal(state::AppState& state, const platform::AppHandlePtr& app,
                                              std::string_view request_id, const ProposalProvenance& provenance,
                                              std::vector<ProposalResolution> items);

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
