// The korvane ecosystem grant: one switch per permission tier and an audit of the rules in force.
import { useEffect, useId, useState } from "react";
import { getPermissionTierRules } from "../commands/api/config";
import { DisclosureArrow } from "../ui/disclosure";
import type { TierFlags, TierKey } from "./configFieldMerges";
import { grantView, TIER_DESCRIPTIONS, toTierRules, type RuleGroup, type TierRules } from "./ecosystemGrantModel";
import { FileLink } from "./FileLink";
import styles from "./settings.module.css";
import { useAppStore } from "../stores/appStore";

export interface EcosystemGrantProps {
  tiers: TierFlags;
  disabled: boolean;
  onTierChange: (key: TierKey, enabled: boolean) => void;
}

const PANE_ID = "ecosystem-grant-audit-pane";

export function EcosystemGrant({ tiers, disabled, onTierChange }: EcosystemGrantProps) {
  const [rules, setRules] = useState<TierRules | null>(null);
  const [loadError, setLoadError] = useState(false);
  const [auditOpen, setAuditOpen] = useState(false);
  const [filter, setFilter] = useState("");
  const projectPath = useAppStore((s) => s.projectPath);
  const titleId = useId();

  useEffect(() => {
    let live = true;
    getPermissionTierRules().then(
      (value) => live && setRules(toTierRules(value)),
      () => live && setLoadError(true),
    );
    return () => {
      live = false;
    };
  }, []);

  const view = grantView(rules, tiers, filter);

  return (
    <section className={styles.group} aria-labelledby={titleId}>
      <h3 id={titleId} className={styles.groupTitle}>
        korvane ecosystem grant
      </h3>
      <p className={styles.prose}>
        Pre-authorizes the shell and filesystem commands korvane's pipeline runs so agent sessions don't prompt on every
        git status or read.
      </p>
      {TIER_DESCRIPTIONS.map(({ key, label, description }) => (
        <div key={key} className={styles.tier}>
          <button
            type="button"
            role="switch"
            className={styles.switch}
            aria-checked={tiers[key]}
            aria-label={label}
            aria-describedby={`settings-tier-${key}`}
            disabled={disabled}
            onClick={() => onTierChange(key, !tiers[key])}
          />
          <div className={styles.tierText}>
            <span className={styles.optionLabel}>{label}</span>
            <span id={`settings-tier-${key}`} className={styles.note}>
              {description}
            </span>
          </div>
        </div>
      ))}
      <p className={styles.note}>
        Deny list always on — rm, force push, branch delete, hard reset, and other destructive commands still prompt
        every time.
      </p>
      {view.noTierEnabled ? (
        <p className={styles.warning}>Grant fully disabled. Agents will prompt on every command.</p>
      ) : null}
      <div className={styles.disclosure}>
        <button
          type="button"
          className={styles.disclosureButton}
          aria-expanded={auditOpen}
          aria-controls={PANE_ID}
          onClick={() => setAuditOpen(!auditOpen)}
        >
          <DisclosureArrow open={auditOpen} />
          Audit grant
        </button>
        <span>
          · {view.allowCount} allow · {view.denyCount} deny
        </span>
      </div>
      {auditOpen ? (
        <div id={PANE_ID} data-testid={PANE_ID} className={styles.pane}>
          {loadError ? (
            <p role="alert" className={styles.alert}>
              Could not load tier rules from korvane.
            </p>
          ) : null}
          {view.showFilter ? (
            <input
              className={styles.input}
              type="search"
              aria-label="Filter rules"
              placeholder={view.filterPlaceholder}
              value={filter}
              onChange={(event) => setFilter(event.target.value)}
            />
          ) : null}
          {view.noMatchText !== null ? <p className={styles.note}>{view.noMatchText}</p> : null}
          {view.allow ? <Rules group={view.allow} kind="allow" /> : null}
          {view.deny ? <Rules group={view.deny} kind="deny" /> : null}
        </div>
      ) : null}
      {projectPath ? (
        <p className={styles.note}>
          These settings are managed in <FileLink path=".claude/settings.json" title="settings.json" />.
        </p>
      ) : null}
    </section>
  );
}

function Rules({ group, kind }: { group: RuleGroup; kind: "allow" | "deny" }) {
  const headerId = useId();
  return (
    <div className={styles.ruleGroup} role="group" aria-labelledby={headerId}>
      <p id={headerId} className={styles.ruleHeader}>
        {group.header}
      </p>
      {group.emptyText !== null ? (
        <p className={styles.note}>{group.emptyText}</p>
      ) : (
        <ul className={styles.pills}>
          {group.rules.map((rule, index) => (
            <li key={`${index}-${rule}`}>
              <code className={styles.pill} data-kind={kind}>
                {rule}
              </code>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
