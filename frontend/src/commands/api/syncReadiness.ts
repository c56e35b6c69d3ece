// Readiness probes of any repository, asked without a base branch (the checkout's own branch counts).
import { invokeCommand } from "../invoke";

export const probePublishReadinessOf = (repoPath: string) => invokeCommand("probe_publish_readiness", { repoPath });
