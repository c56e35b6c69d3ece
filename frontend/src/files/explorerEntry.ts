// One entry of a folder as the file explorer lists it; the tree's rows are built from these.

export interface ExplorerEntry {
  name: string;
  path: string;
  isDir: boolean;
}
