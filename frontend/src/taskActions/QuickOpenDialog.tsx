// Quick open: find a project file by name and open it in a file tab.
export function QuickOpenDialog() {
  return null;
}
