// Field tables of the consent records.
#include "agents/mcp_consent/mcp_consent_record.h"

#include "base/codec/record.h"

namespace korvane::codec {

template <>
struct EnumSpec<mcp_consent::McpConsentStatus> {
  static constexpr std::array<std::string_view, 4> names{"not-asked", "granted", "declined", "revoked"};
};

template <>
struct Spec<mcp_consent::McpConsent> {
  static constexpr std::string_view name = "McpConsent";
  static inline const auto fields = std::tuple{
      req("status", &mcp_consent::McpConsent::status),
      opt("grantedAt", &mcp_consent::McpConsent::granted_at),
      opt("revokedAt", &mcp_consent::McpConsent::revoked_at),
  };
};

template <>
struct Spec<mcp_consent::McpConsentReport> {
  static constexpr std::string_view name = "McpConsentStatusReport";
  static inline const auto fields = std::tuple{
      req("status", &mcp_consent::McpConsentReport::status),
      req("claudeCodeDetected", &mcp_consent::McpConsentReport::claude_code_detected),
      req("wildcardPresent", &mcp_consent::McpConsentReport::wildcard_present),
      req("settingsWritable", &mcp_consent::McpConsentReport::settings_writable),
  };
};

}  // namespace korvane::codec

namespace korvane::mcp_consent {

CodecResult<McpConsent> parse_mcp_consent(std::string_view text) { return codec::from_text<McpConsent>(text); }

std::string serialize_mcp_consent(const McpConsent& consent) { return codec::to_pretty(consent); }

std::string serialize_mcp_consent_status_report(const McpConsentReport& report) { return codec::to_compact(report); }

}  // namespace korvane::mcp_consent
