// The review wizard: scope, lenses and the estimated size, checked with the back end before the
// run starts. One instance per plan (the manual wizard has its own), so its fields start from
// the plan that opened it.
import { useEffect, useRef, useState } from "react";
import { listRecentReleaseTags, startReviewRun } from "../../commands/api/reviewRuns";
import { displayError } from "../../commands/errors";
import { reportError } from "../../reporting/crash";
import { useReviewEntryStore, type ReviewPlan, type WizardMode } from "../../stores/reviewEntryStore";
import { useReviewsStore } from "../../stores/reviewsStore";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { Icon } from "../../ui/Icon";
import { DEFAULT_LENSES, lensIcon, lensLabel, type Area } from "../../models/reviewModel";
import { useScopePreview } from "./useScopePreview";
import { activeAreas } from "../coverage/coverageModel";
import {
  blockedReason,
  buildScope,
  dateError,
  fieldError,
  initialInputs,
  localLensProblem,
  problemText,
  releaseChoices,
  SCOPE_KINDS,
  sizeEstimate,
  todayUtc,
  type ScopeKind,
  type ScopeValues,
  type WizardInputs,
} from "./wizardModel";
import styles from "./ReviewWizard.module.css";

export interface ReviewWizardProps {
  mode: Exclude<WizardMode, "closed">;
  plan: ReviewPlan | null;
  /** Cancel: back to the entry panel for a plan, closed for a manual build. */
  onCancel: () => void;
}

export function ReviewWizard({ mode, plan, onCancel }: ReviewWizardProps) {
  // While the run is starting nothing can cancel it, so the dialog offers no way that looks like one.
  const starting = useReviewEntryStore((state) => state.runStarting);
  return (
    <Dialog open onClose={onCancel} label="Confirm review" size="wide" dismissible={!starting}>
      <WizardForm mode={mode} plan={plan} onCancel={onCancel} starting={starting} />
    </Dialog>
  );
}

/** The recent release tags, asked once as the wizard opens. */
function useRecentTags(): string[] {
  const [tags, setTags] = useState<string[]>([]);
  useEffect(() => {
    let current = true;
    listRecentReleaseTags().then(
      (listed) => {
        if (current && Array.isArray(listed)) setTags(listed.filter((tag): tag is string => typeof tag === "string"));
      },
      (error: unknown) => reportError({ category: "reviewWizard.recentTags" }, error),
    );
    return () => {
      current = false;
    };
  }, []);
  return tags;
}

interface WizardFormProps extends ReviewWizardProps {
  starting: boolean;
}

function WizardForm({ mode, plan, onCancel, starting }: WizardFormProps) {
  const taxonomy = useReviewsStore((state) => state.taxonomy);
  const areas = activeAreas(taxonomy);
  const [inputs, setInputs] = useState<WizardInputs>(() =>
    initialInputs(mode === "plan" ? plan : null, areas.length > 0),
  );
  // Which wizard this is in the entry store, so the started run closes this one and no other.
  const [openedWith] = useState(() => ({ mode, planId: mode === "plan" ? (plan?.planId ?? null) : null }));
  const [startError, setStartError] = useState<string | null>(null);
  const tags = useRecentTags();
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const today = todayUtc();
  const restatement = mode === "plan" ? (plan?.restatement ?? "") : "";
  const dateProblem = inputs.kind === "timeWindow" ? dateError(inputs.values.from, inputs.values.to, today) : null;
  const scope = buildScope(inputs, restatement, today);
  const { preview, checking } = useScopePreview(scope);
  const problem = preview?.problem ?? localLensProblem(inputs, areas);
  const hasLens = inputs.lenses.length > 0;
  const canStart = hasLens && scope !== null && preview !== null && !problem && !checking && !starting;
  const blocked = blockedReason(hasLens, scope !== null, dateProblem, problem);
  const valueError = fieldError(problem, dateProblem);
  const lensChoices = [...(taxonomy?.lenses ?? DEFAULT_LENSES)];
  for (const lens of inputs.lenses) if (!lensChoices.includes(lens)) lensChoices.push(lens);

  const change = (next: Partial<WizardInputs>) => {
    setStartError(null);
    setInputs((previous) => ({ ...previous, ...next }));
  };
  const setValue = (field: keyof ScopeValues, value: string) =>
    change({ values: { ...inputs.values, [field]: value } });
  const toggleLens = (lens: string) =>
    change({
      lenses: inputs.lenses.includes(lens)
        ? inputs.lenses.filter((chosen) => chosen !== lens)
        : [...inputs.lenses, lens],
    });

  const start = async () => {
    if (!canStart || scope === null) return;
    const entry = useReviewEntryStore.getState();
    entry.setRunStarting(true);
    setStartError(null);
    try {
      await startReviewRun(scope, inputs.lenses);
    } catch (error) {
      reportError({ category: "reviewWizard.startRun" }, error);
      entry.setRunStarting(false);
      if (alive.current) setStartError(`Could not start the review: ${displayError(error)}`);
      return;
    }
    // Closed in the store even when the view went away meanwhile: shown again, it would start the run twice.
    useReviewEntryStore.getState().closeStartedWizard(openedWith.mode, openedWith.planId);
    void useReviewsStore.getState().load();
  };

  return (
    <div className={styles.wizard}>
      <header className={styles.head}>
        <h2 className={styles.title}>{mode === "plan" ? "Confirm review" : "Build a review"}</h2>
        {mode === "manual" ? (
          <p className={styles.subtitle}>
            No request to interpret — choose the scope and lenses yourself. No planner session runs for this path.
          </p>
        ) : null}
        {mode === "plan" && restatement !== "" ? <p className={styles.restatement}>{restatement}</p> : null}
      </header>

      <section className={styles.field} aria-labelledby="review-wizard-scope">
        <h3 id="review-wizard-scope" className={styles.fieldTitle}>
          Scope
        </h3>
        <div role="group" aria-label="Scope kind" className={styles.kinds}>
          {SCOPE_KINDS.map(({ kind, label }) => (
            <button
              key={kind}
              type="button"
              className={styles.kind}
              aria-pressed={inputs.kind === kind}
              disabled={kind === "area" && areas.length === 0}
              onClick={() => change({ kind })}
            >
              {label}
            </button>
          ))}
        </div>
        <ScopeValue
          kind={inputs.kind}
          values={inputs.values}
          areas={areas}
          allAreas={taxonomy?.areas ?? []}
          tags={tags}
          today={today}
          invalid={valueError !== null}
          onChange={setValue}
        />
        {valueError ? (
          <p id="review-wizard-scope-error" className={styles.fieldError}>
            {valueError}
          </p>
        ) : null}
      </section>

      <section className={styles.field} aria-labelledby="review-wizard-lenses">
        <h3 id="review-wizard-lenses" className={styles.fieldTitle}>
          Lenses
        </h3>
        <div role="group" aria-label="Review lenses" className={styles.lenses}>
          {lensChoices.map((lens) => (
            <button
              key={lens}
              type="button"
              className={styles.lens}
              aria-pressed={inputs.lenses.includes(lens)}
              onClick={() => toggleLens(lens)}
            >
              <Icon name={lensIcon(lens)} size="sm" color="inherit" />
              {lensLabel(lens)}
            </button>
          ))}
        </div>
      </section>

      <section className={styles.field} aria-labelledby="review-wizard-size">
        <h3 id="review-wizard-size" className={styles.fieldTitle}>
          Estimated size
        </h3>
        <SizeLine
          shown={scope !== null && preview !== null && !problem && hasLens}
          checking={checking}
          estimate={preview ? sizeEstimate(preview, inputs.lenses.length) : null}
        />
      </section>

      {problem ? (
        <p className={styles.banner} role="alert">
          <Icon name="warning" size="sm" color="inherit" />
          <span>
            <strong>Can’t start:</strong> {problemText(problem)}
          </span>
        </p>
      ) : null}
      {startError ? (
        <p className={styles.banner} role="alert">
          <Icon name="warning" size="sm" color="inherit" />
          <span>{startError}</span>
        </p>
      ) : null}

      <footer className={styles.footer}>
        {blocked ? <span className={styles.blocked}>{blocked}</span> : null}
        <span className={styles.spacer} />
        <Button variant="ghost" disabled={starting} onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="accent" disabled={!canStart} loading={starting} onClick={() => void start()}>
          Start review
        </Button>
      </footer>
    </div>
  );
}

function SizeLine({
  shown,
  checking,
  estimate,
}: {
  shown: boolean;
  checking: boolean;
  estimate: ReturnType<typeof sizeEstimate> | null;
}) {
  if (shown && estimate) {
    return (
      <p className={styles.size}>
        <span className={styles.band} data-band={estimate.band}>
          {estimate.band}
        </span>
        <span className={styles.sizeDetail}>{estimate.detail}</span>
      </p>
    );
  }
  return (
    <p className={styles.muted}>
      {checking ? "Checking scope…" : "Choose a scope and at least one lens to see the estimated size."}
    </p>
  );
}

interface ScopeValueProps {
  kind: ScopeKind;
  values: ScopeValues;
  areas: readonly Area[];
  /** Every area of the map, to name a chosen one that is not active. */
  allAreas: readonly Area[];
  tags: readonly string[];
  today: string;
  invalid: boolean;
  onChange: (field: keyof ScopeValues, value: string) => void;
}

function ScopeValue({ kind, values, areas, allAreas, tags, today, invalid, onChange }: ScopeValueProps) {
  const errorProps = invalid ? { "aria-invalid": true, "aria-describedby": "review-wizard-scope-error" } : {};
  switch (kind) {
    case "area": {
      // A plan may name an area that is retired or unknown: it stays visible so its problem reads sensibly.
      const chosenElsewhere = values.area !== "" && !areas.some((area) => area.key === values.area);
      return (
        <select
          className={styles.input}
          aria-label="Review area"
          value={values.area}
          onChange={(event) => onChange("area", event.target.value)}
          {...errorProps}
        >
          <option value="">Select an area…</option>
          {chosenElsewhere ? (
            <option value={values.area}>
              {allAreas.find((area) => area.key === values.area)?.name ?? values.area}
            </option>
          ) : null}
          {areas.map((area) => (
            <option key={area.key} value={area.key}>
              {area.name}
            </option>
          ))}
        </select>
      );
    }
    case "paths":
      return (
        <textarea
          className={styles.input}
          aria-label="Paths"
          rows={3}
          placeholder={"One path per line\nsrc/api/\nsrc/auth/"}
          value={values.paths}
          onChange={(event) => onChange("paths", event.target.value)}
          {...errorProps}
        />
      );
    case "release": {
      const choices = releaseChoices(tags, values.release);
      return (
        <select
          className={styles.input}
          aria-label="Release tag"
          value={values.release}
          onChange={(event) => onChange("release", event.target.value)}
          {...errorProps}
        >
          <option value="">{choices.length === 0 ? "No release tags in this repo" : "Select a release…"}</option>
          {choices.map((tag) => (
            <option key={tag} value={tag}>
              {tag}
            </option>
          ))}
        </select>
      );
    }
    case "timeWindow":
      return (
        <div className={styles.dates}>
          <input
            type="date"
            className={styles.input}
            aria-label="From date"
            value={values.from}
            max={values.to !== "" ? values.to : today}
            onChange={(event) => onChange("from", event.target.value)}
            {...errorProps}
          />
          <span className={styles.muted}>to</span>
          <input
            type="date"
            className={styles.input}
            aria-label="To date"
            value={values.to}
            min={values.from !== "" ? values.from : undefined}
            max={today}
            onChange={(event) => onChange("to", event.target.value)}
            {...errorProps}
          />
        </div>
      );
    case "wholeRepo":
      return <p className={styles.muted}>The entire repository is in scope.</p>;
  }
}
