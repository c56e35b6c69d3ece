// Path data of the line icon set: 20×20 drawings in 1.5 px strokes, a few with
// one translucent amber accent stroke; three larger 24×24 drawings.

export interface IconStroke {
  d: string;
  /** Drawn in translucent amber instead of the icon colour. */
  accent?: boolean;
  /** Stroke width when it differs from the set's. */
  width?: number;
}

export interface IconDrawing {
  viewBox: 20 | 24;
  strokes: IconStroke[];
}

const s = (...strokes: (string | IconStroke)[]): IconDrawing => ({
  viewBox: 20,
  strokes: strokes.map((stroke) => (typeof stroke === "string" ? { d: stroke } : stroke)),
});
const a = (d: string): IconStroke => ({ d, accent: true });
const large = (...paths: string[]): IconDrawing => ({ viewBox: 24, strokes: paths.map((d) => ({ d, width: 1.8 })) });

export const ICONS = {
  home: s("M3 9.5 10 3.5l7 6", "M5 8.5V16.5h10V8.5", "M8.5 16.5v-4h3v4"),
  search: s("M8.75 3.5a5.25 5.25 0 1 0 0 10.5 5.25 5.25 0 0 0 0-10.5Z", a("M12.5 12.5 16.5 16.5")),
  dashboard: large("M4 4h7v9H4Z", "M13 4h7v5h-7Z", "M13 11h7v9h-7Z", "M4 15h7v5H4Z"),
  sidebar: s("M3.5 4.5h13v11h-13Z", "M8 4.5v11"),
  menu: s("M3.5 6h13", "M3.5 10h13", "M3.5 14h13"),
  "chevron-r": s("M8 5l5 5-5 5"),
  "chevron-l": s("M12 5l-5 5 5 5"),
  "chevron-up": s("M5 12.5l5-5 5 5"),
  "chevron-dn": s("M5 7.5l5 5 5-5"),
  "arrow-r": s("M4 10h12", a("M11 5l5 5-5 5")),
  "arrow-l": s("M16 10H4", a("M9 5l-5 5 5 5")),
  expand: s("M11.5 3.5h5v5", "M8.5 16.5h-5v-5", "M16.5 3.5 11 9", "M3.5 16.5 9 11"),
  file: s("M5 2.5h6.5l3.5 3.5v11.5H5Z", "M11.5 2.5V6H15"),
  "file-code": s("M5 2.5h6.5l3.5 3.5v11.5H5Z", "M11.5 2.5V6H15", a("M8.5 10.5 7 12l1.5 1.5M11.5 10.5 13 12l-1.5 1.5")),
  folder: s("M2.5 5.5v10h15v-8h-7.5l-2-2Z"),
  "folder-open": s("M2.5 15.5v-10h5.5l2 2h6v2", a("M2.5 15.5l2.5-6h13l-2.5 6Z")),
  code: s("M7 6 3 10l4 4", "M13 6l4 4-4 4", "M11 4.5 9 15.5"),
  terminal: s("M3 4.5h14v11H3Z", "M6 8l2.5 2L6 12", a("M10 12.5h4")),
  branch: s("M6 3.5v13", "M6 13.5a3 3 0 0 0 3-3h2a3 3 0 0 0 3-3", a("M14 3.5a2 2 0 1 0 0 4 2 2 0 0 0 0-4Z")),
  commit: s("M2.5 10h4.5", "M13 10h4.5", a("M10 7a3 3 0 1 0 0 6 3 3 0 0 0 0-6Z")),
  edit: s("M13 3.5l3.5 3.5-9 9H4v-3.5Z", a("M11 5.5l3.5 3.5")),
  diff: s("M6 3.5v7", "M2.5 7h7", "M10.5 14.5h7", "M14 3.5v6"),
  layers: s("M10 3 17 7l-7 4-7-4Z", "M3 10.5l7 4 7-4", "M3 14l7 4 7-4"),
  list: s("M7.5 6h9", "M7.5 10h9", "M7.5 14h9", "M3.5 6h.5M3.5 10h.5M3.5 14h.5"),
  run: s("M6 4l10 6-10 6Z"),
  stop: s("M5 5h10v10H5Z"),
  add: s("M10 4v12", "M4 10h12"),
  remove: s("M4 10h12"),
  download: s("M10 3.5v9", "M6 9l4 4 4-4", a("M4 16.5h12")),
  upload: s("M10 13V4", "M6 7.5l4-4 4 4", a("M4 16.5h12")),
  rename: s("M3.5 6.5h8", "M3.5 13.5h5", "M14.5 3.5v13M12.5 3.5h4M12.5 16.5h4"),
  fullscreen: s("M3.5 7.5v-4h4", "M12.5 3.5h4v4", "M16.5 12.5v4h-4", "M7.5 16.5h-4v-4"),
  copy: s("M7 7h9.5v9.5H7Z", a("M13 7V3.5H3.5V13H7")),
  save: s("M4 3.5h9.5l2.5 2.5v10.5H4Z", "M7 3.5v4h6v-4", "M7 16.5v-5h6v5"),
  bookmark: s("M5.5 3.5h9v13l-4.5-3.5-4.5 3.5Z"),
  external: s("M15.5 11v5.5h-12v-12H9", a("M12 3.5h4.5V8M16.5 3.5 9.5 10.5")),
  check: { viewBox: 20, strokes: [{ d: "M4.5 10.5 8 14l7.5-8", width: 2.5 }] },
  success: {
    viewBox: 20,
    strokes: [{ d: "M10 2.5a7.5 7.5 0 1 0 0 15 7.5 7.5 0 0 0 0-15Z" }, { d: "M6.5 10.25 9 12.75l4.5-5", width: 2.5 }],
  },
  close: s("M5 5l10 10", "M15 5 5 15"),
  error: s("M10 2.5a7.5 7.5 0 1 0 0 15 7.5 7.5 0 0 0 0-15Z", "M7.5 7.5l5 5M12.5 7.5l-5 5"),
  warning: s("M10 3 18 16.5H2Z", "M10 8v4", a("M10 14.25v.25")),
  info: s("M10 2.5a7.5 7.5 0 1 0 0 15 7.5 7.5 0 0 0 0-15Z", "M10 9v5", a("M10 6.25v.25")),
  pending: s("M10 2.5a7.5 7.5 0 1 0 0 15 7.5 7.5 0 0 0 0-15Z", a("M10 6v4l2.5 2.5")),
  quick: s("M11 2.5 4.5 11H10l-1 6.5 6.5-8.5H10Z"),
  refresh: s("M16 10a6 6 0 1 1-1.76-4.24", a("M16 3.5V7h-3.5")),
  more: s("M5 10h.5", "M10 10h.5", "M15 10h.5"),
  notify: s("M5 13.5V9a5 5 0 0 1 10 0v4.5l1.5 1.5h-13Z", a("M8.5 17h3")),
  star: s("M10 3l2.2 4.5 4.8.7-3.5 3.4.8 4.9L10 14.2l-4.3 2.3.8-4.9L3 8.2l4.8-.7Z"),
  settings: large(
    "M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6Z",
    "M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1",
  ),
  user: s("M10 3.5a3.25 3.25 0 1 0 0 6.5 3.25 3.25 0 0 0 0-6.5Z", "M3.5 16.5a6.5 6.5 0 0 1 13 0"),
  lock: s("M4.5 9h11v8h-11Z", "M7 9V6.5a3 3 0 0 1 6 0V9", a("M10 12v2")),
  unlock: s("M4.5 9h11v8h-11Z", "M7 9V6.5a3 3 0 0 1 5.8-1.1", a("M10 12v2")),
  view: s(
    "M2 10s3-5.5 8-5.5S18 10 18 10s-3 5.5-8 5.5S2 10 2 10Z",
    a("M10 7.75a2.25 2.25 0 1 0 0 4.5 2.25 2.25 0 0 0 0-4.5Z"),
  ),
  hide: s("M2 10s3-5.5 8-5.5c1.6 0 3 .6 4.1 1.4M18 10s-3 5.5-8 5.5c-1.6 0-3-.6-4.1-1.4", "M3.5 16.5l13-13"),
  scan: s("M3.5 7V3.5H7", "M13 3.5h3.5V7", "M16.5 13v3.5H13", "M7 16.5H3.5V13", "M3.5 10h13"),
  deploy: s("M10 2.5c3 2 4 5 4 8l-2 2.5H8L6 10.5c0-3 1-6 4-8Z", "M8 15.5 7 17.5M12 15.5l1 2"),
  trash: s("M3.5 5.5h13", "M8 5.5V3.5h4v2", "M5 5.5l1 11h8l1-11"),
  options: s("M3.5 6h13", "M3.5 14h13", "M7 4v4M13 12v4"),
  filters: s("M3 4.5h14l-5.5 6.5v5l-3 1.5v-6.5Z"),
  mail: s("M3 5h14v10H3Z", "M3 5l7 6 7-6"),
  chat: s("M3.5 4.5h13v9H8l-4.5 3Z", a("M7 8.5h6")),
  brain: large(
    "M9 4a3 3 0 0 0-3 3 3 3 0 0 0-2 5.5A3 3 0 0 0 6 17a3 3 0 0 0 3 3h3V4Z",
    "M15 4a3 3 0 0 1 3 3 3 3 0 0 1 2 5.5A3 3 0 0 1 18 17a3 3 0 0 1-3 3h-3V4Z",
  ),
} satisfies Record<string, IconDrawing>;

export type IconName = keyof typeof ICONS;
