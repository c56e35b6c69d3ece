// The Permissions section: the Claude Code consent, then the ecosystem grant.
import { EcosystemGrant, type EcosystemGrantProps } from "./EcosystemGrant";
import { McpConsentChoice } from "./McpConsentChoice";

export function PermissionsSection(props: EcosystemGrantProps) {
  return (
    <>
      <McpConsentChoice />
      <EcosystemGrant {...props} />
    </>
  );
}
