// The window side of compact mode: the sizes to ask for on entering and leaving, and the
// order of the window operations (the window module is loaded on first use).
import { loadWindowModule } from '../bridge/host';
import type { LogicalSize } from '../bridge/window';

export const COMPACT_SIZE: LogicalSize = { width: 420, height: 620 };
export const COMPACT_MIN: LogicalSize = { width: 340, height: 480 };
export const FULL_MIN: LogicalSize = { width: 1000, height: 700 };
export const FULL_DEFAULT: LogicalSize = { width: 1400, height: 900 };

export interface WindowPlan {
  size: LogicalSize;
  minSize: LogicalSize;
  maximize: boolean;
  keepOnScreen: boolean;
}

export interface CompactPlan {
  restoreSize: LogicalSize | null;
  restoreMaximized: boolean;
  window: WindowPlan;
}

interface CompactState {
  compactMode: boolean;
  compactRestoreSize: LogicalSize | null;
  compactRestoreMaximized: boolean;
}

export function validRestoreSize(value: unknown): LogicalSize | null {
  if (!value || typeof value !== 'object') return null;
  const { width, height } = value as { width?: unknown; height?: unknown };
  if (typeof width !== 'number' || typeof height !== 'number') return null;
  if (!Number.isFinite(width) || !Number.isFinite(height) || width < FULL_MIN.width || height < FULL_MIN.height) return null;
  return { width: Math.round(width), height: Math.round(height) };
}

export function currentInnerSize(): LogicalSize | null {
  const { innerWidth: width, innerHeight: height } = window;
  if (!Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) return null;
  return { width: Math.round(width), height: Math.round(height) };
}

export function planEnter(state: CompactState, current: LogicalSize | null): CompactPlan {
  const restoreSize = state.compactMode
    ? state.compactRestoreSize
    : (validRestoreSize(current) ?? state.compactRestoreSize);
  return {
    restoreSize,
    restoreMaximized: state.compactRestoreMaximized,
    window: { size: COMPACT_SIZE, minSize: COMPACT_MIN, maximize: false, keepOnScreen: false },
  };
}

export function planLeave(state: CompactState): CompactPlan {
  return {
    restoreSize: state.compactRestoreSize,
    restoreMaximized: false,
    window: {
      size: validRestoreSize(state.compactRestoreSize) ?? FULL_DEFAULT,
      minSize: FULL_MIN,
      maximize: state.compactRestoreMaximized,
      keepOnScreen: true,
    },
  };
}

// The screen's available area and the window's place on it, as far as they are known.
export interface ScreenPlace {
  left?: number;
  top?: number;
  width: unknown;
  height: unknown;
  x: unknown;
  y: unknown;
}

export function fitsOnScreen(size: LogicalSize, place: ScreenPlace | null): boolean {
  if (!place) return true;
  const left = place.left ?? 0;
  const top = place.top ?? 0;
  const values = [left, top, place.width, place.height, place.x, place.y];
  if (!values.every((v) => typeof v === 'number' && Number.isFinite(v))) return true;
  const [width, height, x, y] = [place.width, place.height, place.x, place.y] as number[];
  if (width <= 0 || height <= 0) return true;
  return !(x < left || y < top || x + size.width > left + width || y + size.height > top + height);
}

function screenPlace(): ScreenPlace | null {
  const screen = window.screen as (Screen & { availLeft?: number; availTop?: number }) | undefined;
  if (!screen) return null;
  return {
    left: screen.availLeft,
    top: screen.availTop,
    width: screen.availWidth,
    height: screen.availHeight,
    x: window.screenX,
    y: window.screenY,
  };
}

export function windowFits(size: LogicalSize): boolean {
  return fitsOnScreen(size, screenPlace());
}

export interface WindowPlanResult {
  ok: boolean;
  wasMaximized: boolean;
}

// One plan at a time: each plan is several window calls, and a plan started while another is
// half done (leaving compact mode just after the start-up resize) would interleave with it,
// e.g. the compact size landing between the full size and the full minimum.
let windowQueue: Promise<unknown> = Promise.resolve();

export function applyWindowPlan(plan: WindowPlan): Promise<WindowPlanResult> {
  const run = windowQueue.then(() => carryOutWindowPlan(plan));
  windowQueue = run.catch(() => undefined);
  return run;
}

async function carryOutWindowPlan(plan: WindowPlan): Promise<WindowPlanResult> {
  let wasMaximized = false;
  let win;
  try {
    win = (await loadWindowModule()).getCurrentWindow();
  } catch (error) {
    console.warn("The window couldn't be resized:", error);
    return { ok: false, wasMaximized };
  }
  try {
    wasMaximized = await win.isMaximized();
    if (wasMaximized) await win.unmaximize();
  } catch (error) {
    console.debug("Couldn't check or undo maximise:", error);
  }
  try {
    // The new minimum first, then the size: both plans' minimum is below their size, and a
    // minimum set after a resize that the window system has not yet carried out can clamp
    // the old size to it (leaving compact mode ended at the full minimum, not the full size).
    await win.setMinSize(plan.minSize);
    await win.setSize(plan.size);
  } catch (error) {
    console.warn("The window couldn't be resized:", error);
    return { ok: false, wasMaximized };
  }
  try {
    if (plan.maximize) await win.maximize();
    else if (plan.keepOnScreen && !windowFits(plan.size)) await win.center();
  } catch (error) {
    console.debug("Couldn't reposition the window:", error);
  }
  return { ok: true, wasMaximized };
}
