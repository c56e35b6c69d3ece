// What the file viewer's status bar and telemetry say about a file.
import { describe, expect, it } from "vitest";
import { fileExtension, formatFileSize, languageDisplayName, lineCountLabel, utf8Length } from "./fileFacts";

describe("formatFileSize", () => {
  it.each([
    [0, "0 B"],
    [1, "1 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [5 * 1024 ** 3, "5120.0 MB"],
  ])("%d bytes are %j", (bytes, shown) => {
    expect(formatFileSize(bytes)).toBe(shown);
  });

  it("counts UTF-8 bytes, not characters", () => {
    expect(utf8Length("")).toBe(0);
    expect(utf8Length("é€😀")).toBe(2 + 3 + 4);
  });

  it.each([
    ["ASCII and the edges of each width", "a\u007f\u0080\u07ff\u0800\uffff"],
    ["a lone high surrogate, mid-text and at the end", "x\ud83dy\ud83d"],
    ["a lone low surrogate", "\ude00z"],
    ["a pair", "\ud83d\ude00"],
  ])("counts %s as the encoder writes it", (_case, text) => {
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });
});

describe("file facts", () => {
  it.each([
    ["text", "Plain Text"],
    ["typescript", "Typescript"],
    ["dockerfile", "Dockerfile"],
  ])("language %j is named %j", (language, name) => {
    expect(languageDisplayName(language)).toBe(name);
  });

  it.each([
    ["src/app.ts", "ts"],
    ["archive.tar.gz", "gz"],
    [".gitignore", "gitignore"],
    ["Makefile", ""],
    ["dir.v2/Makefile", ""],
  ])("the extension of %j is %j", (path, extension) => {
    expect(fileExtension(path)).toBe(extension);
  });

  it("counts lines in the singular and plural", () => {
    expect([lineCountLabel(1), lineCountLabel(2)]).toEqual(["1 line", "2 lines"]);
  });
});
