// The diagram's zoom factor: clamped, stepped and rounded so repeated steps land on round values.

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 3;
export const ZOOM_INITIAL = 0.5;
export const ZOOM_STEP = 0.25;

export const clampZoom = (zoom: number) => Math.round(Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom)) * 100) / 100;
export const zoomIn = (zoom: number) => clampZoom(zoom + ZOOM_STEP);
export const zoomOut = (zoom: number) => clampZoom(zoom - ZOOM_STEP);
export const zoomLabel = (zoom: number) => `${Math.round(zoom * 100)}%`;
