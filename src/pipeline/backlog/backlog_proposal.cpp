// Applying the builder's decisions on a proposal to the backlog. The item
// files come first; the waiting agent hears of them only afterwards, and its
// wait may long have ended: the items are written all the same.
#include "pipeline/backlog/backlog_proposal.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>

#include "pipeline/backlog/backlog_commit.h"
#include "pipeline/backlog/backlog_grooming.h"
#include "pipeline/backlog/backlog_store.h"
#include "base/io_error.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "store/state/state.h"

namespace korvane::backlog {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kProposalTitleChars = 80;

std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(trim_white_space(*text)) : std::string();
}

std::optional<std::string> present(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::string normalised_type(const std::optional<std::string>& type) {
  std::string value = trimmed(type);
  for (char& c : value)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return value == "bug" || value == "improvement" || value == "task" ? value : "task";
}

std::string capture_text(const ProposalProvenance& provenance, const ProposalResolution& item) {
  std::string text = "Captured by " + std::string(trim_white_space(provenance.agent)) + " during " +
                     std::string(trim_white_space(provenance.origin_descriptor));
  if (const std::string reason = trimmed(item.reason); !reason.empty()) text += ": " + reason;
  if (const std::string description = trimmed(item.description); !description.empty()) text += "\n\n" + description;
  return text;
}

// The builder's (or the agent's) fields onto an item; id, creation time and
// grooming status are the caller's.
Result<void> apply_resolution(BacklogItem& item, const ProposalProvenance& provenance,
                              const ProposalResolution& resolution) {
  const std::string title = trimmed(resolution.title);
  if (title.empty()) return fail("Backlog item title cannot be empty");
  item.type = normalised_type(resolution.type);
  item.size.reset();
  if (const std::string size = trimmed(resolution.size); !size.empty())
    item.size = KORVANE_TRY(parse_backlog_size(*resolution.size));
  item.raw_text = capture_text(provenance, resolution);
  item.title = std::string(truncate_chars(title, kProposalTitleChars));
  item.epic = present(trimmed(resolution.epic));
  item.module = present(trimmed(resolution.module));
  item.labels = resolution.labels.value_or(std::vector<std::string>{});
  return {};
}

Result<BacklogItem> write_kept_item(const fs::path& folder, const ProposalProvenance& provenance,
                                    const ProposalResolution& resolution) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Failed to create backlog directory: " + io_error_text(error));
  BacklogItem item;
  KORVANE_TRY(apply_resolution(item, provenance, resolution));
  item.grooming_status = "pending";
  item.created_at = now_iso8601();
  KORVANE_TRY(
      create_backlog_item_file(folder, trimmed(resolution.title), item, "Failed to write proposed backlog item: "));
  return item;
}

// Sibling keys become their new ids; other entries stay only as well-formed ids.
// Then as every dependency update does: trimmed, blanks, the item itself and
// repeats dropped, each checked as an id.
Result<std::vector<std::string>> resolved_dependencies(const std::vector<std::string>& entries,
                                                       const std::map<std::string, std::string>& new_ids,
                                                       const std::string& own_id) {
  std::vector<std::string> resolved;
  for (const auto& entry : entries) {
    std::string text(trim_white_space(entry));
    if (text.empty()) continue;
    if (auto sibling = new_ids.find(text); sibling != new_ids.end()) {
      text = sibling->second;
    } else if (!validate_backlog_item_id(text)) {
      continue;
    }
    if (text == own_id) continue;
    KORVANE_TRY(validate_backlog_item_id(text));
    if (std::find(resolved.begin(), resolved.end(), text) == resolved.end()) resolved.push_back(std::move(text));
  }
  return resolved;
}

struct AppliedDecisions {
  state::ProposalAnswer outcomes;
  std::vector<BacklogItem> created;  // the kept items as stored, in decision order
};

// The decisions in order, then the sibling dependencies.
Result<AppliedDecisions> apply_decisions(const fs::path& folder, const ProposalProvenance& provenance,
                                         const std::vector<ProposalResolution>& items) {
  AppliedDecisions applied;
  std::map<std::string, std::string> new_ids;  // a later item with the same key wins
  std::vector<std::pair<std::string, std::vector<std::string>>> dependencies;
  for (const auto& resolution : items) {
    if (!resolution.keep) {
      applied.outcomes.push_back({"dismissed", std::nullopt});
      continue;
    }
    BacklogItem item = KORVANE_TRY(write_kept_item(folder, provenance, resolution));
    if (const std::string key = trimmed(resolution.key); !key.empty()) new_ids[key] = item.id;
    if (resolution.depends_on && !resolution.depends_on->empty())
      dependencies.emplace_back(item.id, *resolution.depends_on);
    applied.outcomes.push_back({"created", item.id});
    applied.created.push_back(std::move(item));
  }

  for (const auto& [id, entries] : dependencies) {
    auto resolved = KORVANE_TRY(resolved_dependencies(entries, new_ids, id));
    BacklogItem updated =
        KORVANE_TRY(update_backlog_item(folder, id, [&](BacklogItem& item) { item.depends_on = resolved; }));
    for (auto& item : applied.created)
      if (item.id == id) item = updated;
  }
  return applied;
}

}  // namespace

Result<std::vector<BacklogItem>> respond_to_proposal(state::AppState& state, const platform::AppHandlePtr& app,
                                                     std::string_view request_id, const ProposalProvenance& provenance,
                                                     const std::vector<ProposalResolution>& items,
                                                     std::vector<std::string>* groom_later) {
  const fs::path folder = KORVANE_TRY(backlog_dir(state));
  auto applied = KORVANE_TRY(apply_decisions(folder, provenance, items));
  std::vector<std::string> to_groom;
  if (!applied.created.empty()) {
    request_backlog_commit(state, "create " + std::to_string(applied.created.size()) + " proposed item(s)");
    if (app) (void)app->emit_to_all("korvane:backlog-changed", "null");
    for (const auto& item : applied.created) to_groom.push_back(item.id);
  }
  // The agent has usually stopped waiting by now (it was told its items wait
  // for this review): the items stand all the same, and the miss is only noted.
  if (auto answered = state.resolve_pending_proposal(request_id, std::move(applied.outcomes)); !answered) {
    std::fprintf(stderr, "[backlog proposal] could not resolve %.*s: %s\n", static_cast<int>(request_id.size()),
                 request_id.data(), answered.error().c_str());
  }
  if (groom_later) {
    groom_later->insert(groom_later->end(), to_groom.begin(), to_groom.end());
  } else {
    for (const auto& id : to_groom) enqueue_grooming(app, id);
  }
  return std::move(applied.created);
}

}  // namespace korvane::backlog
