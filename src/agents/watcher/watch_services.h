// What the watcher threads ask of services that live elsewhere: the presence
// folder's peers, this instance's presence session and the context gauge.
// Each has a plain default so the watchers run before those services exist.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "agents/sessions/context_events.h"
#include "platform/shell.h"

namespace korvane::watcher {

struct WatchServices {
  // This application's own presence session id; empty when none runs. Default: empty.
  std::function<std::string(const platform::AppHandlePtr&)> own_presence_session_id;
  // The fresh PeerPresence records of the presence folder as a compact JSON
  // array, without `own_session_id`, as of `now`. Default: "[]".
  std::function<std::string(const std::filesystem::path& sessions_folder, const std::string& own_session_id,
                            std::chrono::system_clock::time_point now)>
      list_peer_presences;
  // Reads one status-line reading file into the context gauge. Default: the
  // gauge's own ingest into the handle's application state.
  std::function<context_gauge::IngestOutcome(const platform::AppHandlePtr&, const std::filesystem::path& reading_file)>
      ingest_context_reading;
};

}  // namespace korvane::watcher
