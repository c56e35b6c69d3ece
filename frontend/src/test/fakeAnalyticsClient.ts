// An analytics client that records calls and reports loaded when told.
import type { AnalyticsClient, AnalyticsClientOptions } from "../reporting/clients";

export class RecordingAnalyticsClient implements AnalyticsClient {
  options: AnalyticsClientOptions | null = null;
  readonly calls: Array<[string, ...unknown[]]> = [];
  distinctId = "";
  sessionId: string | undefined = "sess-1";

  init(key: string, options: AnalyticsClientOptions): void {
    this.options = options;
    this.distinctId = options.bootstrap.distinctID;
    this.calls.push(["init", key]);
  }
  load(): void {
    this.options?.loaded(this);
  }
  identify(distinctId: string): void {
    this.distinctId = distinctId;
    this.calls.push(["identify", distinctId]);
  }
  capture(event: string, properties?: Record<string, unknown>): void {
    this.calls.push(["capture", event, properties]);
  }
  startSessionRecording(): void {
    this.calls.push(["startSessionRecording"]);
  }
  stopSessionRecording(): void {
    this.calls.push(["stopSessionRecording"]);
  }
  get_distinct_id(): string {
    return this.distinctId;
  }
  get_session_id(): string | undefined {
    return this.sessionId;
  }
  names(): string[] {
    return this.calls.map((c) => c[0]);
  }
}
