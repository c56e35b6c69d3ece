// Picks which version of a mockup the preview shows, with a one-press flip between the two newest.
import { Button } from "../../ui/Button";
import { SegmentedControl } from "../../ui/SegmentedControl";
import { flipTarget, versionText, type MockupGroup } from "./mockupGroups";
import styles from "./DesignPreview.module.css";

export function MockupVersionSwitcher({
  group,
  shown,
  onChoose,
}: {
  group: MockupGroup;
  shown: number;
  onChoose: (version: number) => void;
}) {
  if (group.versions.length < 2) return null;
  const options = group.versions.map((entry) => ({ value: String(entry.version), label: `v${entry.version}` }));
  return (
    <div className={styles.switcher}>
      <SegmentedControl
        options={options}
        value={String(shown)}
        onChange={(value) => onChoose(Number(value))}
        label={`Versions of ${group.slug}`}
      />
      <span className={styles.versionText}>{versionText(group, shown)}</span>
      <Button
        variant="ghost"
        size="sm"
        onClick={() => onChoose(flipTarget(group, shown))}
        aria-label={`Flip between the two most recent versions of ${group.slug}`}
      >
        Flip
      </Button>
    </div>
  );
}
