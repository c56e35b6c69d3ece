// Error boundaries: the inner one shows a dismissible panel, the outer one is final.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { getCrashClient } from "../reporting/clients";
import { isCrashReportingReady } from "../reporting/flags";
import { reportFrontendError } from "../commands/reportFrontendError";
import { Button } from "../ui/Button";
import styles from "./RenderErrorBoundary.module.css";
import { FatalErrorNotice } from "../reporting/FatalErrorNotice";

interface State {
  error: unknown;
  componentStack: string | null;
}

function captureRenderError(error: unknown, componentStack: string | null): void {
  if (!isCrashReportingReady()) return;
  try {
    getCrashClient()?.captureException(error, { contexts: { react: { componentStack } } });
  } catch {
    // Reporting never breaks rendering.
  }
}

function errorMessage(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return "Unknown error";
}

export class RenderErrorBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { error: null, componentStack: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? new Error("Unknown error") };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? null;
    this.setState({ componentStack });
    console.error("[korvane] Uncaught render error:", error, componentStack);
    captureRenderError(error, componentStack);
    const object = error instanceof Error ? error : null;
    reportFrontendError({
      errorType: object?.name || "Error",
      message: object?.message ?? String(error),
      stack: object?.stack ?? null,
      componentStack,
    });
  }

  private dismiss = (): void => this.setState({ error: null, componentStack: null });

  render(): ReactNode {
    if (this.state.error === null) return this.props.children;
    return (
      <div className={styles.panel} role="alert">
        <h2>Something went wrong</h2>
        <p className={styles.message}>{errorMessage(this.state.error)}</p>
        {this.state.componentStack ? <pre className={styles.stack}>{this.state.componentStack}</pre> : null}
        <Button variant="secondary" onClick={this.dismiss}>
          Dismiss
        </Button>
      </div>
    );
  }
}

/** The outermost boundary while no crash-report client runs: its fallback is final. */
export class FatalErrorBoundary extends Component<{ children?: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    captureRenderError(error, info.componentStack ?? null);
  }

  render(): ReactNode {
    if (this.state.failed) return <FatalErrorNotice />;
    return this.props.children;
  }
}
