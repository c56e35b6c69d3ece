// The messages between the page and the diff parser's thread, and the answer to one.
import { parseDiff, type ParsedFile } from "./parseDiff";

export interface ParseRequest {
  id: number;
  text: string;
}

export type ParseAnswer = { id: number; files: ParsedFile[] } | { id: number; error: string };

export function answerParseRequest(request: ParseRequest): ParseAnswer {
  try {
    return { id: request.id, files: parseDiff(request.text) };
  } catch (error) {
    return { id: request.id, error: error instanceof Error ? error.message : String(error) };
  }
}
