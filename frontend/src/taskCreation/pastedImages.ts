// Screenshots pasted into a new task's text: which clipboard item is taken, and its name.

export interface PastedImage {
  id: string;
  dataUrl: string;
  filename: string;
}

/** "jpg" for JPEG, else the subtype after the slash, "png" when there is none. */
export function imageExtension(mimeType: string): string {
  if (mimeType === "image/jpeg") return "jpg";
  const subtype = mimeType.split("/")[1] ?? "";
  return subtype === "" ? "png" : subtype;
}

/** The first image item of a paste; one per paste even when several are on the clipboard. */
export function firstImageItem(items: ArrayLike<DataTransferItem> | null | undefined): DataTransferItem | null {
  if (!items) return null;
  for (let index = 0; index < items.length; index += 1) {
    if (items[index].type.startsWith("image/")) return items[index];
  }
  return null;
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("the image could not be read"));
    reader.readAsDataURL(file);
  });
}

export async function pastedImage(item: DataTransferItem): Promise<PastedImage | null> {
  const file = item.getAsFile();
  if (!file) return null;
  const id = crypto.randomUUID();
  const dataUrl = await readAsDataUrl(file);
  return { id, dataUrl, filename: `paste-${id.slice(0, 8)}.${imageExtension(item.type)}` };
}
