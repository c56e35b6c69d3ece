// The diff parser's own thread: a large diff is read here so the window keeps answering.
import { answerParseRequest, type ParseRequest } from "./parseRequests";

self.onmessage = (event: MessageEvent<ParseRequest>) => {
  self.postMessage(answerParseRequest(event.data));
};
