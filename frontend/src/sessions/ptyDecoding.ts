// Turns the base64 chunks of terminal output into text, with one streaming UTF-8
// decoder per session: a character split across two chunks of one session must
// be completed by that session's next chunk, never by another session's.
import { withDrawableGlyphs } from "./drawableGlyphs";

const NON_ASCII = /[^\x00-\x7f]/;

type FromBase64 = (data: string) => Uint8Array;
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: FromBase64 }).fromBase64;

function binaryToBytes(binary: string): Uint8Array {
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

interface SessionStream {
  decoder: TextDecoder;
  /** The last byte given to the decoder was not ASCII, so it may hold the start of a character. */
  mayHold: boolean;
}

/** Feeds one chunk to a stream: plain ASCII with nothing held is already its text, and needs no decoder. */
function decodeInto(stream: SessionStream, base64: string): string {
  const binary = atob(base64);
  if (!stream.mayHold && !NON_ASCII.test(binary)) return binary;
  stream.mayHold = binary.length > 0 && binary.charCodeAt(binary.length - 1) >= 0x80;
  return withDrawableGlyphs(
    stream.decoder.decode(nativeFromBase64 ? nativeFromBase64.call(Uint8Array, base64) : binaryToBytes(binary), {
      stream: true,
    }),
  );
}

const newStream = (): SessionStream => ({ decoder: new TextDecoder("utf-8"), mayHold: false });

export class SessionDecoders {
  private readonly streams = new Map<string, SessionStream>();

  decode(sessionId: string, base64: string): string {
    let stream = this.streams.get(sessionId);
    if (!stream) this.streams.set(sessionId, (stream = newStream()));
    return decodeInto(stream, base64);
  }

  /** Ends a session's stream; whatever incomplete bytes were left come out as replacement characters. */
  finish(sessionId: string): string {
    const stream = this.streams.get(sessionId);
    this.streams.delete(sessionId);
    return stream ? stream.decoder.decode() : "";
  }

  get size(): number {
    return this.streams.size;
  }
}

/** Base64 characters decoded at a time when a long text is decoded in steps; a multiple of four. */
export const DECODE_SLICE_CHARS = 128 * 1024;

/**
 * Decodes a long base64 text in slices, waiting on `pause` between them so that no
 * one task decodes megabytes; the text comes back as the chunks decoded.
 */
export async function decodeInSlices(base64: string, pause: () => Promise<void>): Promise<string[]> {
  const stream = newStream();
  const chunks: string[] = [];
  for (let at = 0; at < base64.length; at += DECODE_SLICE_CHARS) {
    if (at > 0) await pause();
    const text = decodeInto(stream, base64.slice(at, at + DECODE_SLICE_CHARS));
    if (text !== "") chunks.push(text);
  }
  const rest = stream.decoder.decode();
  if (rest !== "") chunks.push(rest);
  return chunks;
}
