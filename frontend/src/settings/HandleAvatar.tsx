// The avatar of a GitHub handle: the picture GitHub serves for it, its lettering when that fails.
import { useState } from "react";
import { Avatar } from "../ui/Avatar";
import { githubAvatarUrl } from "./githubHandle";

export function HandleAvatar({ handle, size = "sm" }: { handle: string | null; size?: "sm" | "md" }) {
  const [failed, setFailed] = useState<string | null>(null);
  const url = handle && failed !== handle ? githubAvatarUrl(handle, size) : null;
  // Decorative beside the field that names the handle.
  return (
    <span aria-hidden="true">
      <Avatar displayName={handle ?? ""} avatarUrl={url} size={size} onError={() => setFailed(handle)} />
    </span>
  );
}
