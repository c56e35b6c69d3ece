// Types of loopbackIngest.mjs for the unit tests that start it.
export interface IngestRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  body: string;
}

export interface LoopbackIngest {
  port: number;
  origin: string;
  requests: IngestRequest[];
  waitFor(match: (request: IngestRequest) => boolean): Promise<IngestRequest>;
  close(): Promise<void>;
}

export function startLoopbackIngest(options?: { remoteConfig?: unknown }): Promise<LoopbackIngest>;

/** The session recording's records (rrweb's) in the snapshot events one request carries, unpacked. */
export function recordingRecords(request: IngestRequest): Array<Record<string, unknown>>;
