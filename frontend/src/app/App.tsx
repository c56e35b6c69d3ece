// The application root: for now the product's name and the project given at start.
import { useEffect, useState } from "react";
import { getInitialPath } from "../commands/api/project";
import { errorText } from "../commands/errors";
import { registerSensitiveRoot } from "../reporting/scrub";
import styles from "./App.module.css";
import { RootServices } from "./RootServices";

type Initial = { state: "loading" } | { state: "ready"; path: string | null } | { state: "failed"; message: string };

export function App() {
  const [initial, setInitial] = useState<Initial>({ state: "loading" });

  useEffect(() => {
    let current = true;
    getInitialPath().then(
      (path) => {
        const project = typeof path === "string" && path !== "" ? path : null;
        registerSensitiveRoot(project);
        if (current) setInitial({ state: "ready", path: project });
      },
      (error) => current && setInitial({ state: "failed", message: errorText(error) ?? "" }),
    );
    return () => {
      current = false;
    };
  }, []);

  let line = "";
  if (initial.state === "ready") line = initial.path === null ? "No project open." : `Project: ${initial.path}`;
  else if (initial.state === "failed") line = `Error: ${initial.message}`;

  return (
    <main className={styles.root} data-testid="app-root">
      <h1 className={styles.title}>korvane</h1>
      <p className={styles.project} data-testid="project-path" data-state={initial.state}>
        {line}
      </p>
      <RootServices />
    </main>
  );
}
