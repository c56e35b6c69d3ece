// Installs the document-wide behaviours for as long as the root is mounted.
import { useEffect } from "react";
import { installCopyButtons, installIdleMarker, installLinkInterception } from "./documentBehaviours";

export function useDocumentBehaviours(): void {
  useEffect(() => {
    const removers = [installLinkInterception(document), installCopyButtons(document), installIdleMarker(window)];
    return () => {
      for (const remove of removers) remove();
    };
  }, []);
}
