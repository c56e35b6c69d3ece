// Groups the designer's mockup files into screens with versions, and picks what the preview leads with.

export interface MockupVersion {
  version: number;
  filename: string;
}

export interface MockupGroup {
  slug: string;
  versions: MockupVersion[];
}

const VERSIONED = /^(.*)[-.]v(\d+)\.html$/i;

export function mockupSlugAndVersion(filename: string): { slug: string; version: number } {
  const match = VERSIONED.exec(filename);
  if (match && match[1] !== "") return { slug: match[1], version: Number(match[2]) };
  return { slug: filename.replace(/\.html$/i, ""), version: 1 };
}

export function groupMockups(filenames: readonly string[]): MockupGroup[] {
  const groups: MockupGroup[] = [];
  const bySlug = new Map<string, MockupGroup>();
  for (const filename of filenames) {
    const { slug, version } = mockupSlugAndVersion(filename);
    let group = bySlug.get(slug);
    if (!group) {
      group = { slug, versions: [] };
      bySlug.set(slug, group);
      groups.push(group);
    }
    if (!group.versions.some((known) => known.filename === filename)) group.versions.push({ version, filename });
  }
  for (const group of groups) group.versions.sort((a, b) => a.version - b.version);
  return groups;
}

const isHtml = (name: string) => name.toLowerCase().endsWith(".html");
const isPng = (name: string) => name.toLowerCase().endsWith(".png");

export type Hero =
  | { kind: "mockup"; group: MockupGroup }
  | { kind: "image"; filename: string }
  | { kind: "placeholder" };

export interface PreviewLayout {
  hero: Hero;
  otherGroups: MockupGroup[];
  otherImages: string[];
  groups: MockupGroup[];
}

/**
 * The table's mockups lead; a mockup the designer wrote without naming it in the table still shows,
 * after them, in the folder's order.
 */
export function previewLayout(
  tableMockups: readonly string[],
  tablePngs: readonly string[],
  assets: readonly string[],
): PreviewLayout {
  const named = new Set(tableMockups);
  const htmlFiles = [...tableMockups, ...assets.filter((name) => isHtml(name) && !named.has(name))];
  const pngs = [...new Set([...tablePngs, ...assets.filter(isPng)])];
  const groups = groupMockups(htmlFiles);
  if (groups.length > 0)
    return { hero: { kind: "mockup", group: groups[0] }, otherGroups: groups.slice(1), otherImages: pngs, groups };
  if (pngs.length > 0)
    return { hero: { kind: "image", filename: pngs[0] }, otherGroups: [], otherImages: pngs.slice(1), groups };
  return { hero: { kind: "placeholder" }, otherGroups: [], otherImages: [], groups };
}

/** The version shown: the chosen one while it still exists, else the latest. */
export function shownVersion(group: MockupGroup, chosen: number | undefined): MockupVersion {
  return group.versions.find((entry) => entry.version === chosen) ?? group.versions[group.versions.length - 1];
}

/** "Flip" goes back one from the latest, and to the latest from anywhere else. */
export function flipTarget(group: MockupGroup, shown: number): number {
  const latest = group.versions[group.versions.length - 1];
  if (shown === latest.version && group.versions.length >= 2) return group.versions[group.versions.length - 2].version;
  return latest.version;
}

export function versionText(group: MockupGroup, shown: number): string {
  const n = group.versions.length;
  const at = group.versions.findIndex((entry) => entry.version === shown);
  return `Version ${at < 0 ? n : at + 1} of ${n}`;
}
