// The back end's check of the scope the wizard builds: asked again whenever the scope changes,
// and an answer for a scope that has changed since is dropped.
import { useEffect, useState } from "react";
import { previewReviewScope, type ScopePreview } from "../../commands/api/reviewRuns";
import { reportError } from "../../reporting/crash";
import type { ReviewScope } from "../../models/reviewModel";

export interface ScopeCheck {
  /** The answer for the scope as it stands; none while checking, after a failure and without a scope. */
  preview: ScopePreview | null;
  checking: boolean;
}

export function useScopePreview(scope: ReviewScope | null): ScopeCheck {
  // Scopes are compared by their JSON text, so an equal scope built anew asks nothing.
  const key = scope === null ? null : JSON.stringify(scope);
  const [settled, setSettled] = useState<{ key: string; preview: ScopePreview | null } | null>(null);
  // Each change asks afresh, so an answer kept from an earlier visit to the same scope is dropped
  // as the scope changes; it must not stand for the check that runs now.
  const [asked, setAsked] = useState(key);
  if (asked !== key) {
    setAsked(key);
    setSettled(null);
  }

  useEffect(() => {
    if (key === null) return;
    let current = true;
    previewReviewScope(JSON.parse(key) as ReviewScope).then(
      (preview) => {
        if (current) setSettled({ key, preview });
      },
      (error: unknown) => {
        if (!current) return;
        reportError({ category: "reviewWizard.preview" }, error);
        setSettled({ key, preview: null });
      },
    );
    return () => {
      current = false;
    };
  }, [key]);

  if (key === null) return { preview: null, checking: false };
  if (settled?.key !== key) return { preview: null, checking: true };
  return { preview: settled.preview, checking: false };
}
