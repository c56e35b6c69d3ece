// What the import panel's issue field allows, and the line shown under it.
import { parseIssueReference } from "../../taskCreation/issueReference";
import type { ImportInput } from "./firstTaskInputs";

export const ISSUE_PLACEHOLDER = "https://linear.app/acme/issue/ACM-482/rate-limit-the-export-endpoint";
export const NOT_AN_ISSUE_YET =
  "That doesn't look like a Linear, GitHub, Jira, or GitLab issue URL yet. Paste the full link to enable import.";
export const ISSUE_FIELD_HINT =
  "Paste a Linear, GitHub, Jira, or GitLab URL. If none are connected, you can still write your own or let korvane suggest.";

/** The import a pasted text asks for, or null while it reads as no issue. */
export function importInputOf(text: string): ImportInput | null {
  const reference = parseIssueReference(text);
  return reference ? { sourceSystem: reference.system, sourceId: reference.id, sourceUrl: reference.url } : null;
}

export interface IssueFieldLine {
  text: string;
  isError: boolean;
}

/** The import's failure while there is one, else whether the text still reads as no issue. */
export function issueFieldLine(text: string, importError: string | null): IssueFieldLine {
  if (importError !== null) return { text: importError, isError: true };
  if (text.trim() !== "" && importInputOf(text) === null) return { text: NOT_AN_ISSUE_YET, isError: false };
  return { text: ISSUE_FIELD_HINT, isError: false };
}
