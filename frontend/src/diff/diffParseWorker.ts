// The diff parser's own thread: a large diff is scanned here so the window keeps answering.
import { parseRequestReader, transferablesOf, type ParseRequest } from "./parseRequests";

const read = parseRequestReader();

self.onmessage = (event: MessageEvent<ParseRequest>) => {
  const answer = read(event.data);
  if (answer) self.postMessage(answer, { transfer: transferablesOf(answer) });
};
