// A request to show a file finds it by its whole path first, then by its last segments.
import { describe, expect, it } from "vitest";
import { findRequestedFile } from "./focusRequest";

const paths = ["src/auth/session.rs", "src/session.rs.bak", "lib/main.ts", "main.ts"];

describe("findRequestedFile", () => {
  it.each([
    ["the exact path", "main.ts", 3],
    ["a file name that ends a path after a slash", "session.rs", 0],
    ["a longer requested path that ends with a listed path", "/abs/repo/lib/main.ts", 2],
    ["a bare ending when no segment matches", "ession.rs.bak", 1],
    ["nothing", "README.md", -1],
  ])("finds %s", (_name, requested, index) => {
    expect(findRequestedFile(paths, requested)).toBe(index);
  });
});
