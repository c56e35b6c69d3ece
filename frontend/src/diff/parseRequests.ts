// The messages between the page and the diff parser's thread, and the answer to one.
import { scanDiff, type PackedDiff } from "./parseDiff";

/**
 * The text goes in pieces, one message per turn of the page: copying a long string into
 * another thread stalls the page for as long as the copy takes.
 */
export interface ParseRequest {
  id: number;
  piece: string;
  last: boolean;
}

export type ParseAnswer = { id: number; packed: PackedDiff } | { id: number; error: string };

/** Characters per message; small enough that copying one never holds the page up noticeably. */
export const PIECE_CHARS = 512 * 1024;

export function requestPieces(id: number, text: string): ParseRequest[] {
  const pieces: ParseRequest[] = [];
  for (let start = 0; start < text.length || pieces.length === 0; start += PIECE_CHARS) {
    pieces.push({ id, piece: text.slice(start, start + PIECE_CHARS), last: start + PIECE_CHARS >= text.length });
  }
  return pieces;
}

/** Collects the pieces of each request and answers once its last piece is in. */
export function parseRequestReader(): (request: ParseRequest) => ParseAnswer | null {
  const received = new Map<number, string[]>();
  return (request) => {
    const pieces = received.get(request.id) ?? [];
    pieces.push(request.piece);
    if (!request.last) {
      received.set(request.id, pieces);
      return null;
    }
    received.delete(request.id);
    try {
      return { id: request.id, packed: scanDiff(pieces.join("")) };
    } catch (error) {
      return { id: request.id, error: error instanceof Error ? error.message : String(error) };
    }
  };
}

/** The buffers an answer hands over instead of copying. */
export const transferablesOf = (answer: ParseAnswer): ArrayBuffer[] =>
  "packed" in answer
    ? ([answer.packed.kinds.buffer, answer.packed.starts.buffer, answer.packed.ends.buffer] as ArrayBuffer[])
    : [];
