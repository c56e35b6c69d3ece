// Full task records for the views that show one task: at most 20 kept, one
// read in flight per task, and re-reads when the project folder reports a change.
import { readTask } from "../commands/api/tasks";
import { listenEvent } from "../events/listen";
import type { TaskRecord } from "./types";

export const CACHE_LIMIT = 20;
export const CHANGE_QUIET_MS = 300;

interface FolderChange {
  paths?: string[];
  affectedTaskIds?: string[] | null;
}

type Subscriber = () => void;
type RecordWatcher = (record: TaskRecord) => void;

export class TaskDocumentCache {
  private readonly records = new Map<string, TaskRecord>();
  private readonly inFlight = new Map<string, Promise<TaskRecord>>();
  private readonly subscribers = new Map<string, Set<Subscriber>>();
  private readonly watchers = new Map<string, Set<RecordWatcher>>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private unlisten: (() => void) | null = null;
  private starting = false;

  get(id: string): TaskRecord | undefined {
    return this.records.get(id);
  }

  has(id: string): boolean {
    return this.records.has(id);
  }

  cachedIds(): string[] {
    return [...this.records.keys()];
  }

  /** Reads through the one in-flight read of the id and stores the result as the newest. */
  read(id: string): Promise<TaskRecord> {
    let pending = this.inFlight.get(id);
    if (!pending) {
      pending = (readTask(id) as Promise<TaskRecord>).then(
        (record) => {
          this.inFlight.delete(id);
          this.store(id, record);
          return record;
        },
        (error: unknown) => {
          this.inFlight.delete(id);
          throw error;
        },
      );
      this.inFlight.set(id, pending);
    }
    return pending;
  }

  store(id: string, record: TaskRecord): void {
    this.records.delete(id);
    this.records.set(id, record);
    while (this.records.size > CACHE_LIMIT) {
      const oldest = this.records.keys().next().value as string;
      this.records.delete(oldest);
    }
    for (const watcher of [...(this.watchers.get(id) ?? [])]) watcher(record);
  }

  /**
   * Hears every record of the id the cache keeps from now on, whoever read it: a view that
   * started from an older kept record while another view's read was under way gets that read's
   * answer too, not only the answers of its own reads.
   */
  watchRecord(id: string, watcher: RecordWatcher): () => void {
    let set = this.watchers.get(id);
    if (!set) this.watchers.set(id, (set = new Set()));
    set.add(watcher);
    return () => {
      const current = this.watchers.get(id);
      current?.delete(watcher);
      if (current && current.size === 0) this.watchers.delete(id);
    };
  }

  subscribe(id: string, subscriber: Subscriber): () => void {
    let set = this.subscribers.get(id);
    if (!set) this.subscribers.set(id, (set = new Set()));
    set.add(subscriber);
    this.ensureListening();
    return () => {
      const current = this.subscribers.get(id);
      current?.delete(subscriber);
      if (current && current.size === 0) {
        this.subscribers.delete(id);
        if (!this.records.has(id)) this.cancelTimer(id);
      }
      this.stopListeningWhenIdle();
    };
  }

  subscriberCount(id: string): number {
    return this.subscribers.get(id)?.size ?? 0;
  }

  get listening(): boolean {
    return this.unlisten !== null;
  }

  /** What a change of the project folder means for the cached and shown tasks. */
  onFolderChange(change: FolderChange | null | undefined): void {
    const ids = change?.affectedTaskIds;
    if (Array.isArray(ids)) {
      for (const id of ids) {
        this.cancelTimer(id);
        this.timers.set(
          id,
          setTimeout(() => {
            this.timers.delete(id);
            this.notify(id);
          }, CHANGE_QUIET_MS),
        );
      }
      return;
    }
    const shown = new Set(this.subscribers.keys());
    for (const id of shown) this.notify(id);
    for (const id of this.cachedIds()) if (!shown.has(id)) this.read(id).catch(() => {});
  }

  clear(): void {
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
    this.records.clear();
    this.inFlight.clear();
    this.stopListeningWhenIdle();
  }

  private notify(id: string): void {
    const set = this.subscribers.get(id);
    if (set && set.size > 0) {
      for (const subscriber of [...set]) subscriber();
    } else if (this.records.has(id)) {
      this.read(id).catch(() => {});
    }
  }

  private cancelTimer(id: string): void {
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(id);
  }

  private ensureListening(): void {
    if (this.unlisten || this.starting) return;
    this.starting = true;
    listenEvent<FolderChange>("fs:korvane-changed", ({ payload }) => this.onFolderChange(payload)).then(
      (stop) => {
        this.starting = false;
        this.unlisten = stop;
        this.stopListeningWhenIdle();
      },
      () => {
        // Forgotten, so that the next subscriber tries again.
        this.starting = false;
      },
    );
  }

  private stopListeningWhenIdle(): void {
    if (!this.unlisten || this.subscribers.size > 0 || this.records.size > 0) return;
    this.unlisten();
    this.unlisten = null;
  }
}

export const taskDocumentCache = new TaskDocumentCache();
