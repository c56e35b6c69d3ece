// How full the running agent session's context window is.
export interface ContextGaugeProps {
  status: "no-data" | "healthy" | "warning";
  usedPercent?: number | null;
  usedTokens?: number | null;
  contextWindowSize?: number | null;
}

export function ContextGauge(_props: ContextGaugeProps) {
  return null;
}
