// The viewer's sizes: the true size of a rendition, the fitted or zoomed scale, and the zoom
// steps.
import { isPositiveNumber } from '../../lib/numbers';

export interface Size {
  width: number;
  height: number;
}

export const ZOOM_MIN = 0.05;
export const ZOOM_MAX = 8;
export const ZOOM_STEPS = [0.05, 0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 1, 1.5, 2, 3, 4, 6, 8] as const;
export const VIEWER_MARGIN = 48;
export const SIZE_MATCH_TOLERANCE = 0.02;

// A rendition may be smaller than the picture: when its shape matches the expected size (or
// that size turned a quarter), the expected size is the true one.
export function displaySize(natural: Size, expected: Size | null | undefined): Size {
  if (!expected || !isPositiveNumber(expected.width) || !isPositiveNumber(expected.height)) return natural;
  if (!isPositiveNumber(natural.width) || !isPositiveNumber(natural.height)) return natural;
  const ratio = natural.width / natural.height;
  const want = expected.width / expected.height;
  if (Math.abs(ratio - want) / want < SIZE_MATCH_TOLERANCE) return { width: expected.width, height: expected.height };
  const turned = expected.height / expected.width;
  if (Math.abs(ratio - turned) / turned < SIZE_MATCH_TOLERANCE) return { width: expected.height, height: expected.width };
  return natural;
}

export function fitScale(base: Size, area: Size): number {
  if (!isPositiveNumber(base.width) || !isPositiveNumber(base.height) || !isPositiveNumber(area.width) || !isPositiveNumber(area.height)) return 1;
  return Math.max(ZOOM_MIN, Math.min(area.width / base.width, area.height / base.height, 1));
}

// Null without a base size: the picture is then only limited to the area.
export function viewerScale(base: Size | null, area: Size, fit: boolean, zoom: number): number {
  if (!base) return 1;
  return fit ? fitScale(base, area) : zoom;
}

export function shownSize(base: Size, scale: number): Size {
  return { width: Math.max(1, Math.round(base.width * scale)), height: Math.max(1, Math.round(base.height * scale)) };
}

export function zoomText(scale: number): string {
  return `${Math.round(scale * 100)}%`;
}

export function zoomIn(scale: number): number {
  return ZOOM_STEPS.find((step) => step > scale + 0.001) ?? ZOOM_MAX;
}

export function zoomOut(scale: number): number {
  return [...ZOOM_STEPS].reverse().find((step) => step < scale - 0.001) ?? ZOOM_MIN;
}

// The scroll area less the margin; a side of 0 or less is no measure.
export function availableArea(inner: Size): Size | null {
  const area = { width: inner.width - VIEWER_MARGIN, height: inner.height - VIEWER_MARGIN };
  return area.width > 0 && area.height > 0 ? area : null;
}
