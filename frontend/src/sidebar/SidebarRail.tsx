// The collapsed sidebar: one glyph per section with its count; most open a flyout with the section's rows.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { BACKLOG_VIEW_BUILT, CHAT_VIEW_BUILT } from "../surfaces/builtSurfaces";
import { Icon, type IconName } from "../ui/Icon";
import { scrollMovesAnchor } from "../ui/scrollMovesPoint";
import { listenToScrollsFromNow } from "../ui/scrollsFromNow";
import styles from "./Sidebar.module.css";
import surfaces from "../ui/surfaces.module.css";
import { placeFlyout } from "./flyoutPlacement";
import type { SidebarCounts } from "./useSidebarData";

export type FlyoutSection = "needs-you" | "running" | "idle" | "pull-requests" | "chats";

interface Glyph {
  section: FlyoutSection | "drafts" | "archive";
  label: string;
  icon: IconName | "running-dot";
  accent?: boolean;
}

const GLYPHS: Glyph[] = [
  { section: "needs-you", label: "Needs you", icon: "notify", accent: true },
  { section: "running", label: "Running", icon: "running-dot" },
  { section: "idle", label: "Idle", icon: "pending" },
  { section: "pull-requests", label: "Pull requests", icon: "branch" },
  { section: "chats", label: "Chats", icon: "chat" },
  { section: "drafts", label: "Drafts", icon: "list" },
  { section: "archive", label: "Archive", icon: "bookmark" },
];

/** A glyph is offered only when what it opens exists: a built view, or pull requests to list. */
function glyphOffered(glyph: Glyph, counts: SidebarCounts): boolean {
  if (glyph.section === "pull-requests") return counts["pull-requests"] > 0;
  if (glyph.section === "chats") return CHAT_VIEW_BUILT;
  if (glyph.section === "drafts") return BACKLOG_VIEW_BUILT;
  return true;
}

export const FLYOUT_EMPTY_TEXT: Record<FlyoutSection, string> = {
  "needs-you": "All caught up",
  running: "Nothing running",
  idle: "No idle tasks",
  "pull-requests": "No pull requests awaiting merge",
  chats: "No chats yet",
};

interface SidebarRailProps {
  counts: SidebarCounts;
  mark: ReactNode;
  /** The rows of a section's flyout, or null when it has none; choosing a row calls `onChosen`. */
  renderFlyoutRows: (section: FlyoutSection, onChosen: () => void) => ReactNode | null;
  openDrafts: () => void;
  openArchive: () => void;
  footer: ReactNode;
}

interface OpenFlyout {
  section: FlyoutSection;
  glyph: HTMLElement;
}

export function SidebarRail({ counts, mark, renderFlyoutRows, openDrafts, openArchive, footer }: SidebarRailProps) {
  const [flyout, setFlyout] = useState<OpenFlyout | null>(null);
  const close = () => setFlyout(null);

  const press = (glyph: Glyph, element: HTMLElement) => {
    if (glyph.section === "drafts") return openDrafts();
    if (glyph.section === "archive") return openArchive();
    const section = glyph.section;
    setFlyout((open) => (open?.section === section ? null : { section, glyph: element }));
  };

  return (
    <nav className={styles.rail} data-testid="sidebar" data-collapsed="" aria-label="Sidebar">
      {mark}
      {GLYPHS.map((glyph) => {
        if (!glyphOffered(glyph, counts)) return null;
        const count = counts[glyph.section];
        return (
          <button
            key={glyph.section}
            type="button"
            className={styles.railGlyph}
            data-accent={glyph.accent ? "true" : undefined}
            aria-haspopup={glyph.section === "drafts" || glyph.section === "archive" ? undefined : "dialog"}
            aria-expanded={flyout?.section === glyph.section ? true : undefined}
            onClick={(event) => press(glyph, event.currentTarget)}
          >
            {glyph.icon === "running-dot" ? (
              <span className={styles.dot} data-kind={count > 0 ? "running" : undefined} />
            ) : (
              <Icon name={glyph.icon} color="inherit" />
            )}
            {/* Named "<label> (<count>)" by its own text rather than by an attribute that would hide the count it shows. */}
            <span className={surfaces.visuallyHidden}>{`${glyph.label} (${count})`}</span>
            <span aria-hidden="true">{count}</span>
          </button>
        );
      })}
      <span className={styles.railSpacer} />
      {footer}
      {flyout ? (
        <Flyout
          section={flyout.section}
          glyph={flyout.glyph}
          label={GLYPHS.find((glyph) => glyph.section === flyout.section)!.label}
          count={counts[flyout.section]}
          pulse={flyout.section === "running" && counts.running > 0}
          onClose={close}
        >
          {renderFlyoutRows(flyout.section, close) ?? (
            <div className={styles.status}>{FLYOUT_EMPTY_TEXT[flyout.section]}</div>
          )}
        </Flyout>
      ) : null}
    </nav>
  );
}

interface FlyoutProps {
  section: FlyoutSection;
  glyph: HTMLElement;
  label: string;
  count: number;
  pulse: boolean;
  onClose: () => void;
  children: ReactNode;
}

function Flyout({ section, glyph, label, count, pulse, onClose, children }: FlyoutProps) {
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useLayoutEffect(() => {
    const rect = glyph.getBoundingClientRect();
    const height = panel.current?.getBoundingClientRect().height ?? 0;
    setPlace(placeFlyout(rect, height, { width: window.innerWidth, height: window.innerHeight }));
  }, [glyph, section]);

  useEffect(() => {
    const close = () => latestClose.current();
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      // A press on the glyph is the glyph's own toggle.
      if (panel.current?.contains(target) || glyph.contains(target)) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    const stopScrolls = listenToScrollsFromNow((event) => {
      if (!panel.current?.contains(event.target as Node) && scrollMovesAnchor(event.target, glyph)) close();
    });
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
      stopScrolls();
      window.removeEventListener("resize", close);
    };
  }, [glyph]);

  return (
    <div
      ref={panel}
      role="dialog"
      aria-label={label}
      className={`${surfaces.floating} ${styles.flyout}`}
      style={place ? { left: place.left, top: place.top } : { visibility: "hidden" }}
    >
      <div className={styles.flyoutHeader}>
        <span>{label}</span>
        {pulse ? <span className={styles.pulse} role="img" aria-label="agent running" /> : null}
        <span>{count}</span>
      </div>
      {children}
    </div>
  );
}
