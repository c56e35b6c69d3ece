// Installs the document-wide behaviours for as long as the root is mounted.
import { useEffect } from "react";
import { installFocusRescue } from "../ui/focusRescue";
import {
  installCopyButtons,
  installIdleMarker,
  installInputModality,
  installLinkInterception,
} from "./documentBehaviours";

export function useDocumentBehaviours(): void {
  useEffect(() => {
    const removers = [
      installLinkInterception(document),
      installCopyButtons(document),
      installIdleMarker(window),
      installInputModality(document),
      installFocusRescue(document),
    ];
    return () => {
      for (const remove of removers) remove();
    };
  }, []);
}
