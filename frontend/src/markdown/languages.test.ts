// The language tables: fence aliases and languages of whole files.
import { describe, expect, it } from "vitest";
import { fenceLanguage, HIGHLIGHTER_LANGUAGES, languageOfPath } from "./languages";

describe("fenceLanguage", () => {
  it.each([
    ["js", "javascript"],
    ["ts", "typescript"],
    ["TS", "typescript"],
    [" Ts ", "typescript"],
    ["rb", "ruby"],
    ["py", "python"],
    ["sh", "shellscript"],
    ["bash", "shellscript"],
    ["zsh", "shellscript"],
    ["shell", "shellscript"],
    ["md", "markdown"],
    ["yml", "yaml"],
    ["", "text"],
    ["   ", "text"],
    ["rust", "rust"],
    ["Haskell", "haskell"],
    ["constructor", "constructor"],
  ])("%j is coloured as %j", (written, language) => {
    expect(fenceLanguage(written)).toBe(language);
  });
});

describe("languageOfPath", () => {
  it.each([
    ["src/app.ts", "typescript"],
    ["src/App.TSX", "tsx"],
    ["a.js", "javascript"],
    ["a.jsx", "jsx"],
    ["lib.rs", "rust"],
    ["x.css", "css"],
    ["index.html", "html"],
    ["package.json", "json"],
    ["README.md", "markdown"],
    ["ci.yaml", "yaml"],
    ["ci.yml", "yaml"],
    ["Cargo.toml", "toml"],
    ["run.sh", "shellscript"],
    ["main.py", "python"],
    ["main.go", "go"],
    ["Main.java", "java"],
    ["x.c", "c"],
    ["x.cpp", "cpp"],
    ["x.h", "c"],
    ["x.rb", "ruby"],
    ["x.swift", "swift"],
    ["x.kt", "kotlin"],
    ["q.sql", "sql"],
    ["s.graphql", "graphql"],
    ["build.dockerfile", "dockerfile"],
    ["Dockerfile", "dockerfile"],
    ["deploy/DOCKERFILE", "dockerfile"],
    ["pom.xml", "xml"],
    ["logo.svg", "xml"],
    ["notes.unknownext", "text"],
    ["Makefile", "text"],
    ["dir.v2/Makefile", "text"],
    ["archive.tar.gz", "text"],
    ["odd.constructor", "text"],
    ["trailing.", "text"],
    ["C:\\work\\main.go", "go"],
  ])("%j is %j", (path, language) => {
    expect(languageOfPath(path)).toBe(language);
  });

  it("gives the highlighter each file language once", () => {
    expect(HIGHLIGHTER_LANGUAGES).toHaveLength(new Set(HIGHLIGHTER_LANGUAGES).size);
    expect([...HIGHLIGHTER_LANGUAGES].sort()).toEqual([
      "c",
      "cpp",
      "css",
      "dockerfile",
      "go",
      "graphql",
      "html",
      "java",
      "javascript",
      "json",
      "jsx",
      "kotlin",
      "markdown",
      "python",
      "ruby",
      "rust",
      "shellscript",
      "sql",
      "swift",
      "toml",
      "tsx",
      "typescript",
      "xml",
      "yaml",
    ]);
  });
});
