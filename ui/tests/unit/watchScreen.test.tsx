import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WatchStatus } from '../../src/bridge/types';
import { useUIStore } from '../../src/store/ui';
import { useWatchStore } from '../../src/store/watch';
import { WatchView } from '../../src/views/watch/WatchView';
import { mount as mountNode } from '../support/mount';

let host: HTMLElement;
async function mount() {
  host = await mountNode(<WatchView />);
  return host;
}
afterEach(() => {
  vi.useRealTimers();
});

const status = (p: Partial<WatchStatus> = {}): WatchStatus => ({
  watchDir: '/in',
  outputDir: '/out',
  recursive: false,
  onConflict: 'skip',
  processExisting: true,
  processedCount: 2,
  errorCount: 1,
  skippedCount: 0,
  pendingCount: 3,
  restored: false,
  paused: false,
  pausedReason: null,
  format: 'webp',
  quality: 75,
  schedule: { kind: 'interval', minutes: 30 },
  nextRunAt: null,
  lastError: 'x.heic: Failed to decode image',
  ...p,
});

const text = () => host.textContent ?? '';

describe('the Watch screen', () => {
  it('polls every 2 s only while shown with a watch active', async ({ native }) => {
    vi.useFakeTimers();
    native.on('get_watch_status', () => status());
    useUIStore.setState({ currentView: 'watch' });
    await mount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4100);
    });
    expect(native.callsOf('get_watch_status')).toHaveLength(0);

    await act(() => {
      useWatchStore.setState({ status: status() });
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4100);
    });
    expect(native.callsOf('get_watch_status')).toHaveLength(2);

    await act(() => {
      useUIStore.setState({ currentView: 'convert' });
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(6000);
    });
    expect(native.callsOf('get_watch_status')).toHaveLength(2);

    await act(() => {
      useUIStore.setState({ currentView: 'watch' });
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(native.callsOf('get_watch_status')).toHaveLength(3);
  });

  it('shows the status, and brings the form back filled from it when stopped', async ({ native }) => {
    native.on('stop_watch_folder', null);
    useWatchStore.setState({ status: status() });
    await mount();
    expect(text()).toContain('Watching /in → /out');
    expect(text()).toContain('Processed2');
    expect(text()).toContain('Waiting3');
    expect(text()).not.toContain('Skipped');
    expect(text()).toContain('Errors1');
    expect(text()).toContain('Looks for new images every 30 minutes.');
    expect(text()).toContain('Last problemx.heic: This image couldn');

    const stop = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Stop Watching')!;
    await act(async () => stop.click());
    await act(async () => {});
    expect(useWatchStore.getState().status).toBeNull();
    expect(text()).toContain('Change Watch Folder');
    expect(text()).toContain('/in');
    expect(host.querySelector<HTMLButtonElement>('[aria-pressed="true"]')!.textContent).toBe('WebP');
    const minutes = host.querySelector<HTMLInputElement>('[aria-label="Minutes between checks, 1 to 1440"]')!;
    expect(minutes.value).toBe('30');
    const radios = [...host.querySelectorAll<HTMLInputElement>('input[type="radio"]')];
    expect(radios.map((r) => r.checked)).toEqual([false, true, false]);
    expect(host.querySelector<HTMLSelectElement>('select')!.value).toBe('skip');
    const boxes = [...host.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
    expect(boxes.slice(0, 2).map((b) => b.checked)).toEqual([false, true]);
  });

  it('keeps Start disabled and says why while the schedule or the output folder is wrong', async () => {
    useWatchStore.setState({ status: status({ watchDir: '/in', outputDir: '/in/out' }) });
    await mount();
    await act(() => {
      useWatchStore.setState({ status: null });
    });
    expect(text()).toContain("The output folder can't be the watched folder or inside it.");
    const start = () => [...host.querySelectorAll('button')].find((b) => b.textContent?.includes('Start Watching'))!;
    expect(start().disabled).toBe(true);

    await act(() => {
      useWatchStore.setState({ status: status({ watchDir: '/in', outputDir: '/elsewhere' }) });
    });
    await act(() => {
      useWatchStore.setState({ status: null });
    });
    expect(start().disabled).toBe(false);
    const minutes = host.querySelector<HTMLInputElement>('[aria-label="Minutes between checks, 1 to 1440"]')!;
    await act(async () => {
      minutes.value = '0x';
      minutes.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(minutes.value).toBe('0');
    expect(text()).toContain('The shortest wait is 1 minute.');
    expect(start().disabled).toBe(true);
  });
});
