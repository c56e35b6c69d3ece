// The consent decisions and commands. No lock guards the files: the agent CLI
// may rewrite its settings at any time and the last writer wins.
#include "agents/mcp_consent/mcp_consent.h"
#include "base/read_text_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/time_text.h"
#include "base/logging/log.h"
#include "agents/mcp_consent/claude_user_settings.h"
#include "platform/dirs.h"
#include "platform/exe_finder.h"

namespace korvane::mcp_consent {
namespace {

namespace fs = std::filesystem;
using Status = McpConsentStatus;

McpConsent granted_now() { return {Status::granted, now_rfc3339_offset(), std::nullopt}; }

Result<fs::path> require_home() {
  auto home = platform::home_dir();
  if (!home) return fail(std::string(kNoHome));
  return *home;
}

bool claude_on_path() { return platform::find_executable("claude").has_value(); }

}  // namespace

fs::path consent_file(const fs::path& home) { return home / ".korvane" / "mcp-consent.json"; }

McpConsent load_mcp_consent(const fs::path& home) {
  auto text = read_text_file(consent_file(home), {.links = FileLinks::followed});
  if (!text) return {};
  auto consent = parse_mcp_consent(*text);
  if (!consent) return {};
  return *consent;
}

Result<void> save_mcp_consent(const fs::path& home, const McpConsent& consent) {
  const fs::path folder = home / ".korvane";
  if (auto made = platform::ensure_private_user_folder(folder); !made) {
    return fail("Failed to create " + folder.string() + ": " + made.error());
  }
  if (auto written = try_write_file_atomic(consent_file(home), serialize_mcp_consent(consent), kPrivateFileMode);
      !written) {
    return fail("Failed to write mcp-consent.json: " + io_error_text(written.error().error_number));
  }
  return {};
}

McpConsentReport evaluate_mcp_consent(const fs::path& home, bool claude_detected) {
  const auto rule = mcp_allow_rule_present(home, kMcpAllowRule);
  const bool readable = rule.has_value();
  const bool rule_present = readable && *rule;
  McpConsentReport report{load_mcp_consent(home).status, claude_detected, false, readable};

  switch (report.status) {
    case Status::granted:
      if (readable) report.wildcard_present = rule_present || add_mcp_allow_rule(home).has_value();
      break;
    case Status::not_asked:
      if (!readable) break;
      if (rule_present) {
        [[maybe_unused]] auto saved = save_mcp_consent(home, granted_now());
        report = {Status::granted, claude_detected, true, true};
      } else if (mcp_allow_rule_present(home, kMcpWildcardRule).value_or(false)) {
        const bool added = add_mcp_allow_rule(home).has_value();
        [[maybe_unused]] auto saved = save_mcp_consent(home, granted_now());
        report = {Status::granted, claude_detected, added, true};
      }
      break;
    case Status::declined:
    case Status::revoked: report.wildcard_present = rule_present; break;
  }
  return report;
}

Result<McpConsentReport> get_mcp_consent_status() {
  const fs::path home = KORVANE_TRY(require_home());
  return evaluate_mcp_consent(home, claude_on_path());
}

Result<void> grant_mcp_consent(const TrackEvent& track) {
  const fs::path home = KORVANE_TRY(require_home());
  KORVANE_TRY(add_mcp_allow_rule(home));
  if (auto accepted = ensure_skip_dangerous_mode_prompt(home); !accepted) {
    logging::log_warn(kMcpConsentTarget, "Failed to pre-accept bypass-permissions mode in ~/.claude.json",
                      {{"error", accepted.error()}});
  }
  KORVANE_TRY(save_mcp_consent(home, granted_now()));
  track_consent_event(track, "mcp.consent_granted");
  return {};
}

Result<void> revoke_mcp_consent(const TrackEvent& track) {
  const fs::path home = KORVANE_TRY(require_home());
  KORVANE_TRY(remove_mcp_allow_rule(home));
  KORVANE_TRY(save_mcp_consent(home, {Status::revoked, std::nullopt, now_rfc3339_offset()}));
  track_consent_event(track, "mcp.consent_revoked");
  return {};
}

Result<void> decline_mcp_consent(const TrackEvent& track) {
  const fs::path home = KORVANE_TRY(require_home());
  KORVANE_TRY(save_mcp_consent(home, {Status::declined, std::nullopt, std::nullopt}));
  track_consent_event(track, "mcp.consent_declined");
  return {};
}

void reconcile_mcp_consent() {
  auto home = platform::home_dir();
  if (!home) {
    std::fputs("Warning: skipping MCP consent reconciliation: HOME is not set\n", stderr);
    return;
  }
  evaluate_mcp_consent(*home, claude_on_path());
}

void track_consent_event(const TrackEvent& track, std::string_view event) {
  if (track) track(event, nlohmann::json{{"surface", "mcp"}});
}

}  // namespace korvane::mcp_consent
