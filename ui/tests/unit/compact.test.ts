import { describe, expect, it } from 'vitest';
import { FULL_DEFAULT, fitsOnScreen, planEnter, planLeave } from '../../src/store/compactWindow';

const state = (over: Partial<Parameters<typeof planEnter>[0]> = {}) => ({
  compactMode: false,
  compactRestoreSize: null,
  compactRestoreMaximized: false,
  ...over,
});

describe('compact plans', () => {
  it.each([
    ['a valid current size', state(), { width: 1600, height: 1000 }, { width: 1600, height: 1000 }],
    ['a current size below the full minimum', state({ compactRestoreSize: { width: 1200, height: 800 } }), { width: 900, height: 600 }, { width: 1200, height: 800 }],
    ['no current size', state({ compactRestoreSize: { width: 1200, height: 800 } }), null, { width: 1200, height: 800 }],
    ['the mode already on', state({ compactMode: true, compactRestoreSize: null }), { width: 1600, height: 1000 }, null],
  ])('entering with %s keeps the right restore size', (_, from, current, restore) => {
    const plan = planEnter(from, current);
    expect(plan.restoreSize).toEqual(restore);
    expect(plan.window).toEqual({ size: { width: 420, height: 620 }, minSize: { width: 340, height: 480 }, maximize: false, keepOnScreen: false });
  });

  it.each([
    ['the remembered size', state({ compactRestoreSize: { width: 1600, height: 1000 } }), { width: 1600, height: 1000 }, false],
    ['no size', state(), FULL_DEFAULT, false],
    ['a maximised window', state({ compactRestoreMaximized: true }), FULL_DEFAULT, true],
  ])('leaving returns to %s', (_, from, size, maximize) => {
    const plan = planLeave(from);
    expect(plan.window).toEqual({ size, minSize: { width: 1000, height: 700 }, maximize, keepOnScreen: true });
    expect(plan.restoreMaximized).toBe(false);
  });
});

describe('the fit test', () => {
  const size = { width: 1400, height: 900 };
  const place = { left: 0, top: 0, width: 1600, height: 1000, x: 100, y: 50 };
  it.each([
    ['no screen information', null, true],
    ['room enough', place, true],
    ['the right edge passed', { ...place, x: 300 }, false],
    ['the bottom edge passed', { ...place, y: 150 }, false],
    ['left of the area', { ...place, left: 200, x: 100 }, false],
    ['above the area', { ...place, top: 60 }, false],
    ['an area with no width', { ...place, width: 0, x: 5000 }, true],
    ['a position that is no number', { ...place, x: Number.NaN }, true],
    ['left and top unknown', { width: 1600, height: 1000, x: 300, y: 0 }, false],
  ])('%s', (_, where, fits) => {
    expect(fitsOnScreen(size, where)).toBe(fits);
  });
});

describe('setCompactMode', () => {
  function fakeWindow(native: import('../support/fakeTransport').FakeTransport, maximized: boolean) {
    const w = { maximized, sizes: [] as unknown[], mins: [] as unknown[] };
    native
      .on('plugin:window|is_maximized', () => w.maximized)
      .on('plugin:window|unmaximize', () => void (w.maximized = false))
      .on('plugin:window|maximize', () => void (w.maximized = true))
      .on('plugin:window|set_size', (a) => void w.sizes.push(a))
      .on('plugin:window|set_min_size', (a) => void w.mins.push(a))
      .on('plugin:window|center', () => null);
    return w;
  }

  it('maximises again on leaving when it entered from a maximised window', async ({ native }) => {
    const { useUIStore } = await import('../../src/store/ui');
    const w = fakeWindow(native, true);
    await useUIStore.getState().setCompactMode(true);
    expect(useUIStore.getState()).toMatchObject({ compactMode: true, compactRestoreSize: null, compactRestoreMaximized: true, currentView: 'convert' });
    expect(w.mins).toEqual([{ width: 340, height: 480 }]);
    expect(w.sizes).toEqual([{ width: 420, height: 620 }]);
    await useUIStore.getState().setCompactMode(false);
    expect(w.maximized).toBe(true);
    expect(w.sizes.at(-1)).toEqual({ width: 1400, height: 900 });
    expect(useUIStore.getState()).toMatchObject({ compactMode: false, compactRestoreMaximized: false, windowResizeFailed: false });
  });

  it('records only the last of two quick toggles, and a failed resize', async ({ native }) => {
    const { useUIStore } = await import('../../src/store/ui');
    fakeWindow(native, false);
    native.on('plugin:window|set_size', () => Promise.reject('no window'));
    const first = useUIStore.getState().setCompactMode(true);
    const second = useUIStore.getState().setCompactMode(false);
    await Promise.all([first, second]);
    expect(useUIStore.getState()).toMatchObject({ compactMode: false, windowResizeFailed: true });
  });

  it('carries out the start-up resize before a leave asked for while it runs', async ({ native }) => {
    const { useUIStore } = await import('../../src/store/ui');
    const w = fakeWindow(native, false);
    const order: string[] = [];
    let resizes = 0;
    native
      .on('plugin:window|set_size', async (a) => {
        // The first resize answers late, as a busy window system does.
        await new Promise((r) => setTimeout(r, resizes++ === 0 ? 30 : 0));
        order.push(`size ${a.width}x${a.height}`);
      })
      .on('plugin:window|set_min_size', (a) => void order.push(`min ${a.width}x${a.height}`));
    useUIStore.setState({ compactMode: true, compactRestoreSize: { width: 1600, height: 1000 } });
    const sync = useUIStore.getState().syncWindowToLayout();
    const leave = useUIStore.getState().setCompactMode(false);
    await Promise.all([sync, leave]);
    expect(order).toEqual(['min 340x480', 'size 420x620', 'min 1000x700', 'size 1600x1000']);
    expect(w.maximized).toBe(false);
  });
});
