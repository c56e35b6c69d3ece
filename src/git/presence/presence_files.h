// The files of the sessions folder: writing this instance's record, pruning
// stale ones of every instance, and listing the other instances.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "git/presence/peer_presence.h"

namespace korvane::presence {

// Peers older than this are not listed; records older than kPruneAge are deleted.
inline constexpr std::chrono::seconds kPeerFreshness{30};
inline constexpr std::chrono::seconds kPruneAge{60};
// A heartbeat further ahead of this machine's clock than two machines' clocks
// drift apart is no beat at all (a record written by hand, or a clock far off):
// it is not listed, and pruned once it is kPruneAge ahead.
inline constexpr std::chrono::seconds kClockSkew{30};

// `<folder>/<id>.json` through `<id>.json.tmp` and a rename, `folder` being
// .korvane/sessions. Errors: the refusal of store_paths::writable_store_path
// for a link on the way, "Failed to create sessions dir: …", "Failed to write
// heartbeat tmp: …", "Failed to rename heartbeat: …". The prune and the
// listing pass over a folder reached through a link, with a warning.
Result<void> write_presence_file(const std::filesystem::path& sessions_folder, std::string_view session_id,
                                 const PeerPresence& presence);

// Deletes `.json.tmp` files modified 61 s or more ago and `.json` records whose
// heartbeat is more than 60 s old or more than 60 s ahead; unreadable or
// malformed records stay.
void prune_presence_files(const std::filesystem::path& sessions_folder, std::chrono::system_clock::time_point now);

// Every parsable `.json` record, in directory order; a malformed one is
// reported on standard error and skipped.
std::vector<PeerPresence> read_presence_dir(const std::filesystem::path& folder);

// The other instances' fresh records (heartbeat at most 30 s before `now` and
// at most kClockSkew after it), sorted by display name, ties in directory order.
// A record's active tasks leave out every task this machine owns (its
// state.json names this machine's device as the owner).
std::vector<PeerPresence> list_peer_presences(const std::filesystem::path& sessions_folder,
                                              std::string_view own_session_id,
                                              std::chrono::system_clock::time_point now);

}  // namespace korvane::presence
