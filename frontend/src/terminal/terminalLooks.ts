// One style sheet per terminal look (face, colours, cursor), shared by every widget drawn with it.
// The widget's default renderer writes sheets of its own for each widget, under a class of that
// widget's alone: the engine parses each anew (some 800 rules, three for each colour of the
// palette), keeps it in its cache, and at every widget made or disposed adds or takes out sheets
// and works out the style of the whole page again. Here the renderer's style elements hold text
// only (a type no engine reads as CSS) and leave the widget once it has opened; each distinct text,
// with the widget's class put in general form, is one sheet in the head that every widget of that
// look is classed into.

/** The renderer's class of one widget, and its cursor keyframes named after that widget. */
const WIDGET_CLASS = /xterm-dom-renderer-owner-\d+/g;
const WIDGET_KEYFRAMES = /\b(blink_(?:underline|bar|block))_\d+\b/g;
const LOOK_SLOT = "\u0000";
export const LOOK_CLASS_PREFIX = "korvane-terminal-look-";
/** A style element of this type is never read as CSS, while the widget's own is in it during its opening. */
export const INERT_STYLE_TYPE = "text/x-korvane-terminal-look";
/** Looks no widget uses any more, kept for the next widget: the next tab's widget finds its sheet. */
export const UNUSED_LOOKS_KEPT = 4;

interface Look {
  key: string;
  className: string;
  sheet: HTMLStyleElement;
  users: number;
}

export class TerminalLooks {
  private readonly looks = new Map<string, Look>();
  /** Each widget's count of its style elements per look: a widget leaves a look's class once none uses it. */
  private readonly widgetLooks = new WeakMap<Element, Map<Look, number>>();
  private made = 0;

  constructor(readonly page: Document) {}

  /** How many looks have a sheet in the page (used or kept). */
  get size(): number {
    return this.looks.size;
  }

  /**
   * Runs a widget's `open`, during which the renderer makes its style elements: each one made then
   * is written to its look's shared sheet from then on, for the widget's life.
   */
  opening<T>(open: () => T): T {
    const page = this.page;
    const before = Object.getOwnPropertyDescriptor(page, "createElement");
    const create = page.createElement;
    const wired: HTMLStyleElement[] = [];
    const wire = (element: HTMLElement) => {
      if (!(element instanceof HTMLStyleElement)) return;
      this.wire(element);
      wired.push(element);
    };
    Object.defineProperty(page, "createElement", {
      configurable: true,
      writable: true,
      value: function (this: Document, ...args: Parameters<Document["createElement"]>) {
        const element = create.apply(page, args);
        wire(element);
        return element;
      },
    });
    try {
      return open();
    } finally {
      if (before) Object.defineProperty(page, "createElement", before);
      else delete (page as { createElement?: unknown }).createElement;
      // Out of the widget before the page's style is next worked out: an element of the page's
      // style sheets, even one no engine reads, is looked at each time one comes or goes.
      for (const element of wired) Element.prototype.remove.call(element);
    }
  }

  private wire(element: HTMLStyleElement): void {
    element.type = INERT_STYLE_TYPE;
    let text = "";
    let widget: Element | null = null;
    let held: { look: Look; widget: Element } | null = null;
    const letGo = () => {
      if (held) this.leave(held.look, held.widget);
      held = null;
    };
    // The renderer appends its element to the widget's screen before it first writes the element's
    // text: the widget is found then, and kept for the text it writes once the element is out.
    Object.defineProperty(element, "textContent", {
      configurable: true,
      get: () => text,
      set: (value: string | null) => {
        text = value ?? "";
        widget = element.closest(".xterm") ?? widget;
        const before = held;
        held = null;
        if (widget) {
          const look = this.take(text.replace(WIDGET_CLASS, LOOK_SLOT).replace(WIDGET_KEYFRAMES, `$1_${LOOK_SLOT}`));
          this.enter(look, widget);
          held = { look, widget };
        }
        // Left after the new one is entered: text written again unchanged keeps its sheet.
        if (before) this.leave(before.look, before.widget);
      },
    });
    const remove = element.remove.bind(element);
    element.remove = () => {
      letGo();
      remove();
    };
  }

  private take(key: string): Look {
    let look = this.looks.get(key);
    if (!look) {
      const className = `${LOOK_CLASS_PREFIX}${++this.made}`;
      // The document's own call: a look's sheet is made while a widget opens, and is no widget's.
      const sheet = Document.prototype.createElement.call(this.page, "style") as HTMLStyleElement;
      sheet.setAttribute("data-korvane-terminal-look", className);
      sheet.textContent = key.replaceAll(LOOK_SLOT, className);
      this.page.head.appendChild(sheet);
      look = { key, className, sheet, users: 0 };
    } else {
      // Most recently used last: the unused looks dropped first are the ones used longest ago.
      this.looks.delete(key);
    }
    this.looks.set(key, look);
    return look;
  }

  private enter(look: Look, widget: Element): void {
    look.users++;
    let counts = this.widgetLooks.get(widget);
    if (!counts) this.widgetLooks.set(widget, (counts = new Map()));
    counts.set(look, (counts.get(look) ?? 0) + 1);
    widget.classList.add(look.className);
  }

  private leave(look: Look, widget: Element): void {
    look.users--;
    const counts = this.widgetLooks.get(widget);
    const left = (counts?.get(look) ?? 1) - 1;
    if (left > 0) counts!.set(look, left);
    else {
      counts?.delete(look);
      widget.classList.remove(look.className);
    }
    if (look.users === 0) this.dropUnused(UNUSED_LOOKS_KEPT);
  }

  /**
   * Takes out the sheets of the looks no widget uses, all but the `kept` used last: every one once
   * every widget is gone, for a project switch.
   */
  dropUnused(kept = 0): void {
    const unused = [...this.looks.values()].filter((look) => look.users === 0);
    for (const look of unused.slice(0, Math.max(0, unused.length - kept))) {
      look.sheet.remove();
      this.looks.delete(look.key);
    }
  }
}

let pageLooks: TerminalLooks | null = null;

/** The page's one set of terminal looks. */
export function terminalLooks(): TerminalLooks {
  if (!pageLooks || pageLooks.page !== document) pageLooks = new TerminalLooks(document);
  return pageLooks;
}
