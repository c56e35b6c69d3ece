// Turns the base64 chunks of terminal output into text, with one streaming UTF-8
// decoder per session: a character split across two chunks of one session must
// be completed by that session's next chunk, never by another session's.

export function base64ToBytes(data: string): Uint8Array {
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export class SessionDecoders {
  private readonly decoders = new Map<string, TextDecoder>();

  decode(sessionId: string, base64: string): string {
    let decoder = this.decoders.get(sessionId);
    if (!decoder) this.decoders.set(sessionId, (decoder = new TextDecoder("utf-8")));
    return decoder.decode(base64ToBytes(base64), { stream: true });
  }

  /** Ends a session's stream; whatever incomplete bytes were left come out as replacement characters. */
  finish(sessionId: string): string {
    const decoder = this.decoders.get(sessionId);
    this.decoders.delete(sessionId);
    return decoder ? decoder.decode() : "";
  }

  get size(): number {
    return this.decoders.size;
  }
}
