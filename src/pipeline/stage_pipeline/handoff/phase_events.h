// The phase events an amendment of the plan rewrites or adds, so a pending
// approval stays attached to the phase it was asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "git/worktree/git_time_limits.h"

namespace korvane::stage_pipeline {

// The newest "phase_awaiting_approval" event of `old_phase` now names `new_phase`.
void update_phase_awaiting_approval_event(std::vector<nlohmann::json>& events, std::uint32_t old_phase,
                                          std::uint32_t new_phase);

// "work_resumed" for `phase`: the pending gate of a removed phase is dropped.
void append_work_resumed_event(std::vector<nlohmann::json>& events, std::uint32_t phase, const std::string& timestamp);

// A fresh "phase_awaiting_approval" for `phase`, with the worktree's snapshot when it has one.
void append_phase_awaiting_approval_event(std::vector<nlohmann::json>& events, std::uint32_t phase,
                                          const std::string& title,
                                          const std::optional<std::filesystem::path>& worktree,
                                          const std::string& timestamp, const worktree::GitTimeLimits& limits);

}  // namespace korvane::stage_pipeline
