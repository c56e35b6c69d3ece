// The consent record of `mcp-consent.json` and the status report the front
// end receives, with their JSON forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/codec/codec_error.h"

namespace korvane::mcp_consent {

enum class McpConsentStatus { not_asked, granted, declined, revoked };

struct McpConsent {
  McpConsentStatus status = McpConsentStatus::not_asked;
  std::optional<std::string> granted_at;
  std::optional<std::string> revoked_at;
  bool operator==(const McpConsent&) const = default;
};

struct McpConsentReport {
  McpConsentStatus status = McpConsentStatus::not_asked;
  bool claude_code_detected = false;
  bool wildcard_present = false;
  bool settings_writable = false;
  bool operator==(const McpConsentReport&) const = default;
};

CodecResult<McpConsent> parse_mcp_consent(std::string_view text);
// Pretty, two-space indent, absent times left out, no final line break.
std::string serialize_mcp_consent(const McpConsent& consent);
// Compact, always the four keys.
std::string serialize_mcp_consent_status_report(const McpConsentReport& report);

}  // namespace korvane::mcp_consent
