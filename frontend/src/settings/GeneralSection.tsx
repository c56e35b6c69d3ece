// The General section: identity, project set-up, the run command and where the rest is kept.
import { FileLink } from "./FileLink";
import { IdentityGroup } from "./IdentityGroup";
import { ProjectSetupGroup } from "./ProjectSetupGroup";
import { RunCommandGroup, type RunCommandGroupProps } from "./RunCommandGroup";
import styles from "./settings.module.css";

export function GeneralSection({ config, disabled, onSave }: RunCommandGroupProps) {
  return (
    <>
      <IdentityGroup />
      <ProjectSetupGroup />
      <RunCommandGroup config={config} disabled={disabled} onSave={onSave} />
      <p className={styles.note}>
        Advanced settings are managed in <FileLink path=".korvane/config.yaml" title="config.yaml" />.
      </p>
    </>
  );
}
