// Task-list items ("- [ ]", "- [x]") show a checkbox that only displays the item's state: it is
// named by the item's own words and marked read-only, so assistive technology reads it as such.
import type { Token, Tokens } from "marked";
import { escapeHtml } from "./codeBlockMarkup";

type NamedCheckbox = Tokens.Checkbox & { itemName?: string };

function plainText(tokens: readonly Token[]): string {
  return tokens
    .map((token): string => {
      // Raw markup is not words; nested lists are their own items.
      if (token.type === "checkbox" || token.type === "list" || token.type === "html") return "";
      if (token.type === "br") return " ";
      if ("tokens" in token && Array.isArray(token.tokens) && token.tokens.length > 0) return plainText(token.tokens);
      return "text" in token && typeof token.text === "string" ? token.text : "";
    })
    .join("");
}

/** The checkbox of a task item: first in the item, or first in its first paragraph when the list is loose. */
function checkboxOf(item: Tokens.ListItem): NamedCheckbox | undefined {
  const [first] = item.tokens;
  if (first?.type === "checkbox") return first as NamedCheckbox;
  const inner = first && "tokens" in first && Array.isArray(first.tokens) ? first.tokens[0] : undefined;
  return inner?.type === "checkbox" ? (inner as NamedCheckbox) : undefined;
}

/** Gives a task item's checkbox the words of the item's first block, leaving out nested lists. */
export function nameTaskCheckbox(token: Token): void {
  if (token.type !== "list_item" || !(token as Tokens.ListItem).task) return;
  const item = token as Tokens.ListItem;
  const checkbox = checkboxOf(item);
  if (!checkbox) return;
  const block = item.tokens.find((part) => part.type !== "checkbox" && part.type !== "space");
  const words = block && block.type !== "list" ? plainText([block]) : "";
  checkbox.itemName = words.replace(/\s+/g, " ").trim();
}

export function renderTaskCheckbox(token: Tokens.Checkbox): string {
  const name = (token as NamedCheckbox).itemName;
  const label = name ? ` aria-label="${escapeHtml(name)}"` : "";
  return `<input type="checkbox" disabled="" aria-readonly="true"${token.checked ? ' checked=""' : ""}${label}> `;
}
