// The pieces every form of the architecture preview shares: its title and the "What We're Building" card.
import { useMemo } from "react";
import { findSection, parseSections } from "../../documents/sections";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { StaleBadge } from "../../taskPage/StaleBadge";
import { Icon } from "../../ui/Icon";
import styles from "./ArchitecturePreview.module.css";

export function PreviewTitle({ stale }: { stale: boolean }) {
  return (
    <>
      <Icon name="layers" size="sm" />
      <h2 className={styles.title}>Architecture Preview</h2>
      <span className={styles.headerEnd}>
        <StaleBadge visible={stale} />
      </span>
    </>
  );
}

/** The scope's "What We're Building", unless the caller has its own text. */
export function WhatWeAreBuilding({ text, taskBody }: { text?: string; taskBody: string }) {
  const source = useMemo(() => {
    if (text && text.trim() !== "") return text;
    return findSection(parseSections(taskBody), "what we're building")?.content ?? "";
  }, [text, taskBody]);
  if (source.trim() === "") return null;
  return (
    <section className={styles.whatCard} aria-label="What We're Building">
      <p className={styles.cardLabel}>
        <Icon name="info" size="sm" color="info" />
        What We're Building
      </p>
      <MarkdownContent source={source} compact />
    </section>
  );
}
