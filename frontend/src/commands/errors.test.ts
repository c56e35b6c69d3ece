// Matching and showing the error texts the front end branches on.
import { describe, expect, it } from "vitest";
import {
  displayError,
  errorText,
  isSessionNotFound,
  isSignInUnconfirmed,
  isSyncConflict,
  isTaskNotFound,
} from "./errors";

describe("error texts", () => {
  it.each([
    [isSyncConflict, "ERR_SYNC_CONFLICT: main moved", true],
    [isSyncConflict, new Error("ERR_SYNC_CONFLICT: main moved"), true],
    [isSyncConflict, "handoff: ERR_SYNC_CONFLICT: x", false],
    [isSyncConflict, undefined, false],
    [isTaskNotFound, "read failed: Task not found", true],
    [isSessionNotFound, { message: "pty: Session not found" }, true],
    [isSessionNotFound, null, false],
    [isSignInUnconfirmed, "signin_unconfirmed", true],
    [isSignInUnconfirmed, "signin_unconfirmed!", false],
  ] as const)("%o matches %o: %s", (matcher, error, expected) => {
    expect(matcher(error)).toBe(expected);
  });

  it("takes an error object's message, else the string form", () => {
    expect(errorText(new TypeError("bad"))).toBe("bad");
    expect(errorText(42)).toBe("42");
    expect(errorText(null)).toBeNull();
  });

  it("removes the code prefix before showing a message", () => {
    expect(displayError("ERR_REOPEN_BRANCH_GONE: branch feature/x is gone")).toBe("branch feature/x is gone");
    expect(displayError("Push failed: offline")).toBe("Push failed: offline");
  });
});
