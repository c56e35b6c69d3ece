// The task's design folder listing and its discussions, read again when the design content changes
// or the task's files change on disk. A listing that fails leaves an empty list.
import { useCallback, useEffect, useRef, useState } from "react";
import { listDesignAssets } from "../../commands/api/backlog";
import { listDiscussions } from "../../commands/api/stages";
import { useBackendEvent } from "../../events/useBackendEvent";
import { displayError } from "../../commands/errors";
import type { Discussion } from "./mockupNotes";

interface FolderChange {
  affectedTaskIds?: string[];
}

const asList = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export interface DesignFiles {
  assets: string[];
  discussions: Discussion[];
  /** Why the last listing failed, so that missing mockups are not taken for none. */
  listError: string | null;
  refreshNotes: () => void;
}

export function useDesignFiles(taskId: string, content: string): DesignFiles {
  const [assets, setAssets] = useState<string[]>([]);
  const [discussions, setDiscussions] = useState<Discussion[]>([]);
  const [assetError, setAssetError] = useState<string | null>(null);
  const [noteError, setNoteError] = useState<string | null>(null);
  // Overlapping reads: only the newest one's answer is shown.
  const assetRead = useRef(0);
  const noteRead = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const refreshAssets = useCallback(() => {
    const generation = ++assetRead.current;
    const current = () => alive.current && generation === assetRead.current;
    listDesignAssets(taskId).then(
      (names) => {
        if (!current()) return;
        setAssets(asList<string>(names).filter((name) => typeof name === "string"));
        setAssetError(null);
      },
      (error: unknown) => {
        if (!current()) return;
        setAssets([]);
        setAssetError(`Could not list the design files: ${displayError(error)}`);
      },
    );
  }, [taskId]);

  const refreshNotes = useCallback(() => {
    const generation = ++noteRead.current;
    const current = () => alive.current && generation === noteRead.current;
    listDiscussions(taskId).then(
      (list) => {
        if (!current()) return;
        setDiscussions(asList<Discussion>(list));
        setNoteError(null);
      },
      (error: unknown) => {
        if (!current()) return;
        setDiscussions([]);
        setNoteError(`Could not load the mockup notes: ${displayError(error)}`);
      },
    );
  }, [taskId]);

  useEffect(() => {
    refreshAssets();
    refreshNotes();
  }, [refreshAssets, refreshNotes, content]);

  useBackendEvent<FolderChange>("fs:korvane-changed", (payload) => {
    if (!Array.isArray(payload?.affectedTaskIds) || !payload.affectedTaskIds.includes(taskId)) return;
    refreshAssets();
    refreshNotes();
  });

  return { assets, discussions, listError: assetError ?? noteError, refreshNotes };
}
