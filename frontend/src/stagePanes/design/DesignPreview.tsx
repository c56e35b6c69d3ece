// The designer's work as the builder reviews it: the mockups with their versions and notes,
// the problem and the experience, further assets, and the deeper design notes on request.
import { useEffect, useMemo, useRef, useState } from "react";
import { readDesignAsset } from "../../commands/api/backlog";
import { parseSections } from "../../documents/sections";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { usePaneValue } from "../../stores/taskViewStore";
import { StaleBadge } from "../../taskPage/StaleBadge";
import { DisclosureArrow } from "../../ui/disclosure";
import { Icon } from "../../ui/Icon";
import { DesignFeedbackBar } from "./DesignFeedbackBar";
import { parseDesignDocument } from "./designDocument";
import { MockupAnnotator } from "./MockupAnnotator";
import { loadMockup } from "./mockupCache";
import { MockupFrame } from "./MockupFrame";
import { previewLayout, shownVersion, type MockupGroup } from "./mockupGroups";
import { mockupNotes, notesToSend, type Measurement, type MockupNote } from "./mockupNotes";
import { MockupVersionSwitcher } from "./MockupVersionSwitcher";
import { useDesignFiles } from "./useDesignFiles";
import { useNoteDispatch } from "./useNoteDispatch";
import styles from "./DesignPreview.module.css";

export interface DesignPreviewProps {
  taskId: string;
  content: string;
  /** The task's own "What We're Building" text when the caller has it. */
  summary?: string | null;
  taskBody?: string;
  stale: boolean;
  revising: boolean;
  lastDispatchAt: string | null;
  sendingEnabled: boolean;
  onNotesSent?: () => void;
}

const whatWeBuild = (body: string | undefined): string | null =>
  parseSections(body ?? "")
    .find((section) => section.heading.toLowerCase() === "what we're building")
    ?.content.trim() || null;

function usePngSources(taskId: string, names: readonly string[]): Record<string, string> {
  const [sources, setSources] = useState<Record<string, string>>({});
  const key = names.join("\u0000");
  useEffect(() => {
    let current = true;
    setSources({});
    for (const name of names) {
      readDesignAsset(taskId, name).then(
        (url) => current && setSources((known) => ({ ...known, [name]: typeof url === "string" ? url : "" })),
        () => current && setSources((known) => ({ ...known, [name]: "" })),
      );
    }
    return () => {
      current = false;
    };
    // The names' text is the dependency, not the array's identity.
  }, [taskId, key]);
  return sources;
}

function DesignImage({ name, source }: { name: string; source: string | undefined }) {
  if (source === undefined) return <div className={styles.imageLoading} aria-label={`Loading ${name}`} />;
  return <img className={styles.image} src={source} alt={name} />;
}

interface MockupBlockProps {
  taskId: string;
  group: MockupGroup;
  chosen: number | undefined;
  onChoose: (version: number) => void;
  notes: readonly MockupNote[];
  onRefresh: () => void;
  onMeasure: (filename: string, measurement: Measurement | null) => void;
  locked: boolean;
}

function MockupBlock({ taskId, group, chosen, onChoose, notes, onRefresh, onMeasure, locked }: MockupBlockProps) {
  const shown = shownVersion(group, chosen);
  return (
    <div className={styles.mockupBlock} data-testid="mockup-block" data-slug={group.slug}>
      <MockupAnnotator
        taskId={taskId}
        filename={shown.filename}
        notes={notes}
        onRefresh={onRefresh}
        onMeasure={onMeasure}
        locked={locked}
      >
        <MockupFrame taskId={taskId} filename={shown.filename} />
      </MockupAnnotator>
      <MockupVersionSwitcher group={group} shown={shown.version} onChoose={onChoose} />
    </div>
  );
}

export function DesignPreview(props: DesignPreviewProps) {
  const { taskId, content, stale, revising, lastDispatchAt, sendingEnabled } = props;
  const design = useMemo(() => parseDesignDocument(content), [content]);
  const files = useDesignFiles(taskId, content);
  const layout = useMemo(() => previewLayout(design.mockups, design.pencilPngs, files.assets), [design, files.assets]);
  const notes = useMemo(() => mockupNotes(files.discussions), [files.discussions]);
  const toSend = notesToSend(notes, lastDispatchAt);
  const [chosen, setChosen] = useState<Record<string, number>>({});
  const measurements = useRef<Record<string, Measurement | undefined>>({});
  const [detailOpen, setDetailOpen] = usePaneValue("designDetailExpanded", taskId, false);
  const dispatch = useNoteDispatch(taskId, () => {
    files.refreshNotes();
    props.onNotesSent?.();
  });
  const pngs = layout.hero.kind === "image" ? [layout.hero.filename, ...layout.otherImages] : layout.otherImages;
  const pngSources = usePngSources(taskId, pngs);

  // Every version is fetched ahead, so that switching versions shows at once.
  const allMockups = layout.groups.flatMap((group) => group.versions.map((entry) => entry.filename)).join("\u0000");
  useEffect(() => {
    for (const filename of allMockups === "" ? [] : allMockups.split("\u0000"))
      loadMockup(taskId, filename).catch(() => {});
  }, [taskId, allMockups]);

  const block = (group: MockupGroup) => (
    <MockupBlock
      key={group.slug}
      taskId={taskId}
      group={group}
      chosen={chosen[group.slug]}
      onChoose={(version) => setChosen((known) => ({ ...known, [group.slug]: version }))}
      notes={notes}
      onRefresh={files.refreshNotes}
      onMeasure={(filename, measurement) => {
        measurements.current[filename] = measurement ?? measurements.current[filename];
      }}
      locked={revising}
    />
  );

  const header = (
    <header className={styles.header}>
      <Icon name="scan" size="sm" />
      <h2 className={styles.heading}>Design Preview</h2>
      <StaleBadge visible={stale} />
    </header>
  );

  if (content.trim() === "")
    return (
      <section className={styles.preview} data-testid="design-preview">
        {header}
        <div className={styles.waiting}>
          <span className={styles.pulse} aria-hidden="true" />
          Waiting for first draft...
        </div>
      </section>
    );

  const summary = props.summary?.trim() || whatWeBuild(props.taskBody);
  const hero = layout.hero;
  return (
    <section className={styles.preview} data-testid="design-preview">
      {header}
      {sendingEnabled && (revising || toSend.length > 0) ? (
        <DesignFeedbackBar
          revising={revising}
          noteCount={toSend.length}
          sending={dispatch.sending}
          error={dispatch.error}
          onSend={() => void dispatch.send(toSend, measurements.current)}
        />
      ) : null}
      {files.listError ? (
        <p role="alert" className={styles.listError}>
          {files.listError}
        </p>
      ) : null}
      {summary ? (
        <div className={styles.summaryCard}>
          <h3 className={styles.label}>What We're Building</h3>
          <MarkdownContent source={summary} compact />
        </div>
      ) : null}
      {design.problem ? <h2 className={styles.problem}>{design.problem}</h2> : null}
      <div className={styles.hero}>
        {hero.kind === "mockup" ? block(hero.group) : null}
        {hero.kind === "image" ? <DesignImage name={hero.filename} source={pngSources[hero.filename]} /> : null}
        {hero.kind === "placeholder" ? (
          <div className={styles.placeholder}>
            <Icon name="scan" size="lg" />
            <span>Mockups appear here once the designer produces them</span>
          </div>
        ) : null}
      </div>
      {layout.otherGroups.length > 0 ? (
        <div className={styles.group}>
          <h3 className={styles.label}>Other mockups</h3>
          {layout.otherGroups.map(block)}
        </div>
      ) : null}
      {design.experience ? <MarkdownContent source={design.experience} /> : null}
      {design.otherSections.map((section, index) => (
        <section
          key={`${index}:${section.heading}`}
          className={styles.deeper}
          data-testid="design-section"
          aria-label={section.heading || "Design notes"}
        >
          {section.heading ? <h3 className={styles.label}>{section.heading}</h3> : null}
          <MarkdownContent source={section.text} />
        </section>
      ))}
      {layout.otherImages.length > 0 ? (
        <div className={styles.group}>
          <h3 className={styles.label}>Other design assets</h3>
          {layout.otherImages.map((name) => (
            <DesignImage key={name} name={name} source={pngSources[name]} />
          ))}
        </div>
      ) : null}
      {design.hasDeeperWritten ? (
        <div className={styles.notes}>
          <button
            type="button"
            className={styles.notesToggle}
            aria-expanded={detailOpen}
            aria-controls="design-notes-region"
            onClick={() => setDetailOpen(!detailOpen)}
          >
            <DisclosureArrow open={detailOpen} />
            {detailOpen ? "Hide design notes" : "Show design notes"}
          </button>
          <div id="design-notes-region" className={styles.notesRegion} hidden={!detailOpen}>
            {detailOpen ? (
              <>
                <DeeperPart title="Information Hierarchy" text={design.informationHierarchy} />
                <DeeperPart title="User Flows" text={design.userFlows} />
                <DeeperPart title="States and Edge Cases" text={design.statesAndEdgeCases} />
                <DeeperPart title="Mockup Reference" text={design.mockupReference} />
              </>
            ) : null}
          </div>
        </div>
      ) : null}
    </section>
  );
}

function DeeperPart({ title, text }: { title: string; text: string | null }) {
  if (!text) return null;
  return (
    <div className={styles.deeper}>
      <h3 className={styles.label}>{title}</h3>
      <MarkdownContent source={text} />
    </div>
  );
}
