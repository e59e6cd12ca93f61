import { HOST } from '../../src/bridge/hostNames';
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from '../../src/controls/ConfirmDialog';
import { defaultOptions } from '../../src/rules/options';
import { App } from '../../src/shell/App';
import { openLaunchFiles } from '../../src/shell/launchFiles';
import { ModalFrame } from '../../src/shell/ModalFrame';
import { startSessionKeeper } from '../../src/shell/sessionKeeper';
import { useFileDrop } from '../../src/shell/useFileDrop';
import { LOAD_FILE, OPEN_FILE, CONVERT } from '../../src/shell/windowEvents';
import { useBatchStore } from '../../src/store/batch';
import { useConversionStore } from '../../src/store/conversion';
import { useUIStore } from '../../src/store/ui';
import { useWatchStore } from '../../src/store/watch';
import { flush, type FakeTransport } from '../support/fakeTransport';

let host: HTMLElement | null = null;
async function mount(node: preact.VNode) {
  host = document.createElement('div');
  document.body.append(host);
  await act(() => render(node, host!));
  return host;
}
afterEach(async () => {
  if (host) await act(() => render(null, host!));
  host = null;
});

function recordWindowEvents() {
  const seen: { type: string; detail: unknown }[] = [];
  const record = (e: Event) => seen.push({ type: e.type, detail: (e as CustomEvent).detail ?? null });
  for (const type of [LOAD_FILE, OPEN_FILE, CONVERT]) window.addEventListener(type, record);
  return {
    seen,
    stop: () => {
      for (const type of [LOAD_FILE, OPEN_FILE, CONVERT]) window.removeEventListener(type, record);
    },
  };
}

function quietNative(native: FakeTransport) {
  native
    .on('get_settings', () => Promise.reject('not yet'))
    .on('get_initial_files', [])
    .on('get_watch_status', null)
    .on('get_image_info', ({ path }) => ({ path, width: 1, height: 1, size: 1 }))
    .on('cancel_conversion', undefined);
  vi.spyOn(console, 'error').mockImplementation(() => {});
}

describe('launch files', () => {
  it('loads the same list once within 2 seconds, and again later', async () => {
    vi.useFakeTimers();
    const events = recordWindowEvents();
    try {
      await openLaunchFiles(['/a.png', '/a.png']);
      await openLaunchFiles(['/a.png', '/a.png']);
      expect(events.seen).toEqual([{ type: LOAD_FILE, detail: { path: '/a.png' } }]);
      vi.advanceTimersByTime(3000);
      await openLaunchFiles(['/a.png', '/a.png']);
      expect(events.seen).toHaveLength(2);
      expect(useUIStore.getState().currentView).toBe('convert');
    } finally {
      events.stop();
      vi.useRealTimers();
    }
  });

  it('fills the batch with several and drops blank and non-text entries', async ({ native }) => {
    quietNative(native);
    await openLaunchFiles(['/a.png', '  ', 7, '/b.png', '/./b.png']);
    expect(useUIStore.getState().currentView).toBe('batch');
    expect(useBatchStore.getState().files.map((f) => f.path)).toEqual(['/a.png', '/b.png']);
    await openLaunchFiles(['', '   ']);
    await openLaunchFiles('nope');
    expect(useBatchStore.getState().files).toHaveLength(2);
  });
});

describe('the root', () => {
  it('shows the Convert view when compact mode is saved on, whatever the session says', async ({ native }) => {
    quietNative(native);
    native.on(HOST.windowIsMaximized, false).on(HOST.windowSetMinSize, undefined).on(HOST.windowSetSize, undefined);
    useUIStore.setState({ startupMode: 'resume', lastSession: { view: 'history', outputDir: '/o' }, compactMode: true });
    await mount(<App />);
    expect(useUIStore.getState().currentView).toBe('convert');
    expect(useConversionStore.getState().outputDir).toBe('/o');
  });

  it('restores the view, routes events, and keeps views mounted', async ({ native }) => {
    quietNative(native);
    const options = { ...defaultOptions(), format: 'webp' as const };
    useUIStore.setState({ startupMode: 'resume', lastSession: { view: 'history', options, batchOutputDir: '/bo' } });
    const root = await mount(<App />);
    await act(flush);
    expect(useUIStore.getState().currentView).toBe('history');
    expect(useConversionStore.getState().options).toEqual(options);
    expect(useBatchStore.getState()).toMatchObject({ outputFolder: '/bo', destination: 'folder' });
    expect([...root.querySelectorAll('[data-view]')].map((e) => e.getAttribute('data-view'))).toEqual(['convert', 'history']);

    await act(() => useUIStore.getState().setCurrentView('batch'));
    await act(() => useUIStore.getState().setCurrentView('history'));
    const slots = [...root.querySelectorAll<HTMLElement>('[data-view]')];
    expect(slots.map((e) => [e.dataset.view, e.hidden])).toEqual([
      ['convert', true],
      ['batch', true],
      ['history', false],
    ]);
    expect(root.querySelector('[data-view="batch"]')!.getAttribute('aria-label')).toBe('BATCH PROCESS');

    useBatchStore.setState({ isProcessing: true, runKeys: new Set(['p:in/a.png']), files: [{ path: '/in/a.png', name: 'a.png', status: 'pending' }] });
    native.emit('conversion-progress', { currentFile: '/in/a.png', currentIndex: 1, totalFiles: 1, percent: 50, status: 'Processing', bytesSaved: 0 });
    native.emit('conversion-progress', { currentFile: 5 });
    expect(useConversionStore.getState().progress?.percent).toBe(50);
    expect(useBatchStore.getState().files[0].status).toBe('finishing');
    useConversionStore.setState({ isConverting: true });
    native.emit('conversion-complete', null);
    expect(useConversionStore.getState()).toMatchObject({ isConverting: false, progress: null });
    native.emit('watch-event', { kind: 'skipped', inputPath: '/w/x', reason: 'r' });
    native.emit('watch-event', { kind: 'weird' });
    expect(useWatchStore.getState().events).toHaveLength(1);
  });

  it('tells when the launch files cannot be fetched', async ({ native }) => {
    quietNative(native);
    native.on('get_initial_files', () => Promise.reject('a')).on('get_initial_file', () => Promise.reject('File does not exist: /x'));
    await mount(<App />);
    await act(flush);
    expect(useUIStore.getState().notice).toEqual({
      tone: 'error',
      message: "Couldn't check which file to open: That file or folder no longer exists. Select it again and try again.",
    });
  });

  it('opens one launch file from the fallback command', async ({ native }) => {
    quietNative(native);
    native.on('get_initial_files', () => Promise.reject('a')).on('get_initial_file', '/pics/one.png');
    const events = recordWindowEvents();
    await mount(<App />);
    await act(flush);
    events.stop();
    expect(events.seen).toEqual([{ type: LOAD_FILE, detail: { path: '/pics/one.png' } }]);
  });

  it('cycles the theme from the header and toggles the sidebar', async ({ native }) => {
    quietNative(native);
    const root = await mount(<App />);
    const themeButton = () => root.querySelector<HTMLButtonElement>('[aria-label^="Switch theme"]')!;
    expect(themeButton().getAttribute('aria-label')).toBe('Switch theme — currently system');
    await act(() => themeButton().click());
    await act(() => themeButton().click());
    expect(useUIStore.getState().theme).toBe('dark');
    expect(document.documentElement.className).toBe('dark');
    await act(() => root.querySelector<HTMLButtonElement>('[aria-label="Toggle sidebar"]')!.click());
    expect(root.querySelector('nav[aria-label="Main"]')).toBeNull();
  });
});

describe('keys', () => {
  const press = (key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    return event;
  };

  it('acts on Escape, Ctrl+S, Ctrl+O and Ctrl+comma as the shell says', async ({ native }) => {
    quietNative(native);
    await mount(<App />);
    const events = recordWindowEvents();
    const input = document.createElement('input');
    document.body.append(input);
    try {
      useConversionStore.setState({ isConverting: true });
      expect(press('Escape', {}, input).defaultPrevented).toBe(true);
      await flush();
      expect(native.callsOf('cancel_conversion')).toHaveLength(1);

      expect(press('s', { ctrlKey: true }, input).defaultPrevented).toBe(false);
      expect(press('S', { ctrlKey: true }).defaultPrevented).toBe(true);
      expect(press('o', { metaKey: true }).defaultPrevented).toBe(true);
      useUIStore.getState().setCurrentView('history');
      expect(press('s', { ctrlKey: true }).defaultPrevented).toBe(true);
      expect(events.seen.map((e) => e.type)).toEqual([CONVERT, OPEN_FILE]);

      expect(press(',', { ctrlKey: true }).defaultPrevented).toBe(true);
      expect(useUIStore.getState().showSettings).toBe(true);
      press('Escape');
      expect(useUIStore.getState().showSettings).toBe(false);
      expect(native.callsOf('cancel_conversion')).toHaveLength(1);
    } finally {
      events.stop();
    }
  });

  it('leaves Escape to an open dialog and returns the focus through stacked dialogs', async ({ native }) => {
    quietNative(native);
    useConversionStore.setState({ isConverting: true });
    const closed: string[] = [];
    function Stack() {
      const [first, setFirst] = useState(true);
      const [second, setSecond] = useState(false);
      return (
        <div>
          <button id="opener">open</button>
          {first && (
            <ModalFrame label="First" onClose={() => (closed.push('first'), setFirst(false))}>
              <button id="a1">a1</button>
              <button id="a2" onClick={() => setSecond(true)}>
                a2
              </button>
            </ModalFrame>
          )}
          {second && (
            <ConfirmDialog
              open
              title="Sure?"
              message="Really"
              onConfirm={() => {}}
              onCancel={() => (closed.push('second'), setSecond(false))}
            />
          )}
        </div>
      );
    }
    document.getElementById('opener')?.focus();
    await mount(<Stack />);
    await mount(<App />);
    expect(document.activeElement?.id).toBe('a1');
    press('Tab', { shiftKey: true });
    expect(document.activeElement?.id).toBe('a2');
    press('Tab');
    expect(document.activeElement?.id).toBe('a1');

    document.getElementById('a2')!.focus();
    await act(() => document.getElementById('a2')!.click());
    const dialog = document.querySelector('[role="alertdialog"]')!;
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement?.textContent).toBe('Cancel');
    await act(() => void press('Escape'));
    expect(closed).toEqual(['second']);
    expect(document.activeElement?.id).toBe('a2');
    expect(native.callsOf('cancel_conversion')).toHaveLength(0);
    expect(press('s', { ctrlKey: true }).defaultPrevented).toBe(false);
  });

  it('closes a confirmation from its backdrop but not from inside the box', async () => {
    const cancel = vi.fn();
    await mount(<ConfirmDialog open title="T" message="M" tone="danger" onConfirm={() => {}} onCancel={cancel} />);
    const box = document.querySelector('[role="alertdialog"]') as HTMLElement;
    box.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(cancel).not.toHaveBeenCalled();
    box.parentElement!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(cancel).toHaveBeenCalledTimes(1);
    expect(box.getAttribute('aria-labelledby')).toBe(box.querySelector('h2')!.id);
  });
});

describe('useFileDrop', () => {
  function Dropper({ name, enabled, got }: { name: string; enabled: boolean; got: string[] }) {
    useFileDrop({ enabled, onDrop: (paths) => got.push(`${name}:${paths.join(',')}`), onEnter: () => got.push(`${name}:enter`) });
    return null;
  }

  it('delivers drops only to the enabled user and lets go when disabled', async ({ native }) => {
    const got: string[] = [];
    await mount(
      <>
        <Dropper name="convert" enabled={false} got={got} />
        <Dropper name="batch" enabled got={got} />
      </>,
    );
    await act(flush);
    native.emit('drag-enter', null);
    native.emit('drag-drop', { paths: ['/a.png', '', 3] });
    native.emit('drag-drop', { paths: [] });
    native.emit('drag-drop', 'junk');
    expect(got).toEqual(['batch:enter', 'batch:/a.png']);
    await act(() => render(<Dropper name="batch" enabled={false} got={got} />, host!));
    expect(native.listenerCount('drag-drop')).toBe(0);
  });
});

describe('the session keeper', () => {
  it('remembers 400 ms after the last change and follows a picture saved elsewhere', () => {
    vi.useFakeTimers();
    const stop = startSessionKeeper();
    try {
      useConversionStore.getState().setOutputDir('/in');
      useConversionStore.getState().setLastResult({ outputPath: '/out/x.avif' } as never);
      expect(useConversionStore.getState().outputDir).toBe('/out');
      vi.advanceTimersByTime(399);
      expect(useUIStore.getState().lastSession).toBeNull();
      vi.advanceTimersByTime(1);
      expect(useUIStore.getState().lastSession).toMatchObject({ view: 'convert', outputDir: '/out', batchOutputDir: null });
      useBatchStore.getState().setOutputFolder('/b');
      window.dispatchEvent(new Event('pagehide'));
      expect(useUIStore.getState().lastSession).toMatchObject({ batchOutputDir: '/b' });
    } finally {
      stop();
      vi.useRealTimers();
    }
  });
});
