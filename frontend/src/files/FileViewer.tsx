// A file tab: one project file, read-only, highlighted, with line numbers.
export function FileViewer({ filePath }: { filePath: string }) {
  return <div data-testid="file-viewer" data-path={filePath} />;
}
