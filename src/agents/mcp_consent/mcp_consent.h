// MCP consent: whether this program may allow its own MCP server in the agent
// CLI's user settings, recorded in `~/.korvane/mcp-consent.json` and reconciled
// with those settings at start-up and on every status query.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "agents/mcp_consent/mcp_consent_record.h"

namespace korvane::mcp_consent {

inline constexpr std::string_view kMcpConsentTarget = "korvane_lib::mcp_consent";
inline constexpr std::string_view kNoHome = "HOME environment variable is not set";

// Records one analytics event with its properties; the command dispatcher
// hands in the telemetry client's `track`.
using TrackEvent = std::function<void(std::string_view event, const nlohmann::json& properties)>;

// `<home>/.korvane/mcp-consent.json`.
std::filesystem::path consent_file(const std::filesystem::path& home);

// The stored record; a missing, unreadable or invalid file reads as not-asked.
McpConsent load_mcp_consent(const std::filesystem::path& home);

// Errors: "Failed to create <folder>: …", "Failed to write mcp-consent.json: …".
// Written atomically: a torn file would read as not-asked and could turn a
// decline into a grant.
Result<void> save_mcp_consent(const std::filesystem::path& home, const McpConsent& consent);

// Reconciles the record with the settings and reports; never fails.
McpConsentReport evaluate_mcp_consent(const std::filesystem::path& home, bool claude_detected);

// The command bodies. Without a home folder each fails with kNoHome.
Result<McpConsentReport> get_mcp_consent_status();
Result<void> grant_mcp_consent(const TrackEvent& track);
Result<void> revoke_mcp_consent(const TrackEvent& track);
Result<void> decline_mcp_consent(const TrackEvent& track);

// Start-up form: without a home folder prints "Warning: skipping MCP consent
// reconciliation: HOME is not set" on standard error.
void reconcile_mcp_consent();

// The event with the single property `surface` = "mcp".
void track_consent_event(const TrackEvent& track, std::string_view event);

}  // namespace korvane::mcp_consent
