// The operations korvane needs from its crash-report and analytics clients.
// The clients are plugged in at start; without one a channel stays off.

export type CrashLevel = "fatal" | "error" | "warning" | "info" | "debug" | "log";

export interface CrashEvent {
  message?: string;
  exception?: { values?: Array<{ type?: string; value?: string }> };
  extra?: Record<string, unknown>;
  contexts?: Record<string, unknown>;
  [key: string]: unknown;
}

export interface CrashClientOptions {
  dsn: string;
  environment: string;
  release: string;
  tracesSampleRate: number;
  replaysSessionSampleRate: number;
  replaysOnErrorSampleRate: number;
  enableLogs: boolean;
  browserTracing: boolean;
  beforeSend: (event: CrashEvent) => CrashEvent | null;
}

export interface SpanOptions {
  name: string;
  op: string;
  forceTransaction: boolean;
}

export interface CrashClient {
  init(options: CrashClientOptions): void;
  captureException(
    error: unknown,
    context?: { tags?: Record<string, string>; extra?: unknown; contexts?: Record<string, unknown> },
  ): void;
  captureMessage(message: string, context: { level: CrashLevel; tags?: Record<string, string>; extra?: unknown }): void;
  addBreadcrumb(crumb: { category: string; message: string; level: CrashLevel; data?: unknown }): void;
  log(level: CrashLevel, message: string, attributes: Record<string, unknown>): void;
  setTag(key: string, value: string): void;
  setUser(user: { id: string }): void;
  startSpan<T>(options: SpanOptions, run: () => T): T;
}

export interface AnalyticsClientOptions {
  api_host: string;
  autocapture: boolean;
  capture_pageview: boolean;
  capture_pageleave: boolean;
  disable_session_recording: boolean;
  persistence: "localStorage";
  bootstrap: { distinctID: string };
  before_send: (
    event: { properties?: Record<string, unknown> } | null,
  ) => { properties?: Record<string, unknown> } | null;
  session_recording: {
    maskAllInputs: boolean;
    blockSelector: string;
    captureCanvas: { recordCanvas: boolean };
    slimDOMOptions: "all";
  };
  loaded: (client: AnalyticsClient) => void;
}

export interface AnalyticsClient {
  init(key: string, options: AnalyticsClientOptions): void;
  identify(distinctId: string): void;
  capture(event: string, properties?: Record<string, unknown>): void;
  startSessionRecording(): void;
  stopSessionRecording(): void;
  get_distinct_id(): string;
  get_session_id(): string | undefined;
}

let crashClient: CrashClient | null = null;
let analyticsClient: AnalyticsClient | null = null;

/** Plugs in the crash-report client; the boot calls this only when a DSN is built in. */
export function provideCrashClient(client: CrashClient | null): void {
  crashClient = client;
}

export function provideAnalyticsClient(client: AnalyticsClient | null): void {
  analyticsClient = client;
}

export function getCrashClient(): CrashClient | null {
  return crashClient;
}

export function getAnalyticsClient(): AnalyticsClient | null {
  return analyticsClient;
}
