// The context-window readings of the agent sessions, and the compact nudge of each.
import { create } from "zustand";

export interface ContextReadingEvent {
  claudeSessionUuid: string;
  ownerKind: string;
  ownerId: string;
  stage: string | null;
  usedPercent: number;
  usedTokens: number;
  contextWindowSize: number;
  isNull?: boolean;
}

export interface ContextReading extends Omit<ContextReadingEvent, "isNull"> {
  status: "warning" | "healthy";
}

export interface Nudge {
  active: boolean;
  compactRequested: boolean;
}

export const WARNING_TOKENS = 250_000;
export const WARNING_PERCENT = 70;

export const isWarning = (reading: Pick<ContextReadingEvent, "usedTokens" | "usedPercent">): boolean =>
  reading.usedTokens >= WARNING_TOKENS || reading.usedPercent >= WARNING_PERCENT;

export const ownerKey = (kind: string, id: string, stage: string | null | undefined): string =>
  `${kind}:${id}:${stage ?? ""}`;

interface ContextReadingState {
  readings: Record<string, ContextReading>;
  currentByOwner: Record<string, string>;
  nudges: Record<string, Nudge>;
  applySessionStarted: (event: {
    ownerKind: string;
    ownerId: string;
    stage: string | null;
    claudeSessionUuid: string;
  }) => void;
  applyReading: (event: ContextReadingEvent) => void;
  markCompactRequested: (sessionUuid: string) => void;
  hydrate: (readingsByUuid: Record<string, ContextReadingEvent> | null | undefined) => void;
  reset: () => void;
}

const toReading = ({ isNull: _isNull, ...reading }: ContextReadingEvent): ContextReading => ({
  ...reading,
  status: isWarning(reading) ? "warning" : "healthy",
});

export const useContextReadingStore = create<ContextReadingState>()((set, get) => ({
  readings: {},
  currentByOwner: {},
  nudges: {},
  applySessionStarted: (event) => {
    const key = ownerKey(event.ownerKind, event.ownerId, event.stage);
    if (get().currentByOwner[key] === event.claudeSessionUuid) return;
    set({ currentByOwner: { ...get().currentByOwner, [key]: event.claudeSessionUuid } });
  },
  applyReading: (event) => {
    const uuid = event.claudeSessionUuid;
    if (event.isNull) {
      const readings = { ...get().readings };
      const nudges = { ...get().nudges };
      delete readings[uuid];
      delete nudges[uuid];
      set({ readings, nudges });
      return;
    }
    const reading = toReading(event);
    const key = ownerKey(event.ownerKind, event.ownerId, event.stage);
    const currentByOwner =
      key in get().currentByOwner ? get().currentByOwner : { ...get().currentByOwner, [key]: uuid };
    let nudges = get().nudges;
    if (reading.status === "warning" && !nudges[uuid]?.active)
      nudges = { ...nudges, [uuid]: { active: true, compactRequested: false } };
    else if (reading.status === "healthy" && nudges[uuid]) {
      nudges = { ...nudges };
      delete nudges[uuid];
    }
    set({ readings: { ...get().readings, [uuid]: reading }, currentByOwner, nudges });
  },
  markCompactRequested: (sessionUuid) => {
    const nudge = get().nudges[sessionUuid];
    if (!nudge?.active || nudge.compactRequested) return;
    set({ nudges: { ...get().nudges, [sessionUuid]: { ...nudge, compactRequested: true } } });
  },
  hydrate: (readingsByUuid) => {
    const readings = { ...get().readings };
    const currentByOwner = { ...get().currentByOwner };
    for (const event of Object.values(readingsByUuid ?? {})) {
      if (!event || event.isNull) continue;
      readings[event.claudeSessionUuid] = toReading(event);
      currentByOwner[ownerKey(event.ownerKind, event.ownerId, event.stage)] = event.claudeSessionUuid;
    }
    set({ readings, currentByOwner });
  },
  reset: () => set({ readings: {}, currentByOwner: {}, nudges: {} }),
}));

export function selectGauge(state: ContextReadingState, kind: string, id: string, stage: string | null) {
  const uuid = state.currentByOwner[ownerKey(kind, id, stage)];
  const reading = uuid ? state.readings[uuid] : undefined;
  if (!reading) return { status: "no-data" as const, usedPercent: null, usedTokens: null, contextWindowSize: null };
  return {
    status: reading.status,
    usedPercent: reading.usedPercent,
    usedTokens: reading.usedTokens,
    contextWindowSize: reading.contextWindowSize,
  };
}

export function selectNudge(state: ContextReadingState, kind: string, id: string, stage: string | null) {
  const uuid = state.currentByOwner[ownerKey(kind, id, stage)] ?? null;
  const nudge = uuid ? state.nudges[uuid] : undefined;
  return {
    active: nudge?.active ?? false,
    compactRequested: nudge?.compactRequested ?? false,
    usedTokens: uuid ? (state.readings[uuid]?.usedTokens ?? null) : null,
    claudeSessionUuid: uuid,
  };
}
