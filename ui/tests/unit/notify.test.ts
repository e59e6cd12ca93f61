import { HOST } from '../../src/bridge/hostNames';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetAudioContext, playChime } from '../../src/notify/chime';
import { batchEndNotification, startCompletionWatcher } from '../../src/notify/completionWatcher';
import { notificationPermission, notifyCompletion, requestNotificationPermission } from '../../src/notify/notify';
import { WatchNotifier, watchTallyNotification } from '../../src/notify/watchNotifier';
import { useBatchStore } from '../../src/store/batch';
import { useConversionStore } from '../../src/store/conversion';
import { useSettingsStore } from '../../src/store/settings';
import type { FakeTransport } from '../support/fakeTransport';

function focus(focused: boolean) {
  vi.spyOn(document, 'hasFocus').mockReturnValue(focused);
}

function settingsWith(showNotifications: boolean, playSoundOnComplete: boolean) {
  useSettingsStore.setState({ settings: { showNotifications, playSoundOnComplete } as never, isLoaded: true });
}

// A fake audio context that records the schedule.
class FakeParam {
  events: [string, number, number][] = [];
  value = 1;
  setValueAtTime(v: number, t: number) {
    this.events.push(['set', v, t]);
  }
  exponentialRampToValueAtTime(v: number, t: number) {
    this.events.push(['ramp', v, t]);
  }
}
class FakeNode {
  gain = new FakeParam();
  frequency = new FakeParam();
  type = '';
  started = -1;
  stopped = -1;
  connect() {}
  start(t: number) {
    this.started = t;
  }
  stop(t: number) {
    this.stopped = t;
  }
}
class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  state = 'suspended';
  currentTime = 10;
  destination = {};
  nodes: FakeNode[] = [];
  resumed = 0;
  constructor() {
    FakeAudioContext.made.push(this);
  }
  resume() {
    this.resumed++;
    this.state = 'running';
    return Promise.resolve();
  }
  createGain() {
    const n = new FakeNode();
    this.nodes.push(n);
    return n;
  }
  createOscillator() {
    const n = new FakeNode();
    this.nodes.push(n);
    return n;
  }
}

describe('notifyCompletion', () => {
  let chimes: number;
  beforeEach(() => {
    chimes = 0;
    FakeAudioContext.made = [];
    forgetAudioContext();
    vi.stubGlobal('AudioContext', class extends FakeAudioContext {
      constructor() {
        super();
        chimes++;
      }
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  const host = (native: FakeTransport, granted: boolean | (() => unknown), answer: unknown = 'granted') =>
    native
      .on(HOST.notificationPermission, granted)
      .on(HOST.notificationRequest, answer)
      .on(HOST.notificationShow, undefined);

  it('plays the chime but shows nothing while the window is focused', async ({ native }) => {
    host(native, true);
    settingsWith(true, true);
    focus(true);
    await notifyCompletion({ title: 'Batch finished', body: '3 converted.' });
    expect(native.callsOf(HOST.notificationShow)).toHaveLength(0);
    expect(FakeAudioContext.made).toHaveLength(1);
  });

  it('shows the same notification once within 3 seconds, without a second chime', async ({ native }) => {
    vi.useFakeTimers();
    try {
      host(native, true);
      settingsWith(true, true);
      focus(false);
      await notifyCompletion({ title: 'Image converted', body: 'a.avif is ready.' });
      await notifyCompletion({ title: 'Image converted', body: 'a.avif is ready.' });
      expect(native.callsOf(HOST.notificationShow)).toHaveLength(1);
      const context = FakeAudioContext.made[0];
      expect(context.nodes.filter((n) => n.started >= 0)).toHaveLength(2);
      await notifyCompletion({ title: 'Image converted', body: 'b.avif is ready.' });
      vi.advanceTimersByTime(3000);
      await notifyCompletion({ title: 'Image converted', body: 'a.avif is ready.' });
      expect(native.callsOf(HOST.notificationShow).map((c) => c.args.body)).toEqual(['a.avif is ready.', 'b.avif is ready.', 'a.avif is ready.']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('asks for permission the first time, then shows', async ({ native }) => {
    host(native, false, true);
    settingsWith(true, false);
    focus(false);
    await notifyCompletion({ title: 'Batch finished' });
    expect(native.calls.map((c) => c.cmd)).toEqual([
      HOST.notificationPermission,
      HOST.notificationRequest,
      HOST.notificationShow,
    ]);
    expect(native.callsOf(HOST.notificationShow)[0].args).toEqual({ title: 'Batch finished' });
    expect(await notificationPermission()).toBe('granted');
  });

  it('asks nothing and shows nothing when notifications are off', async ({ native }) => {
    host(native, true);
    settingsWith(false, false);
    focus(false);
    await notifyCompletion({ title: 'x' });
    expect(native.calls).toEqual([]);
    expect(chimes).toBe(0);
  });

  it('turns notifications off for good after the host fails, while the chime still plays', async ({ native }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host(native, () => Promise.reject('no bus'));
    settingsWith(true, true);
    focus(false);
    await notifyCompletion({ title: 'one' });
    await notifyCompletion({ title: 'two' });
    expect(native.callsOf(HOST.notificationPermission)).toHaveLength(1);
    expect(native.callsOf(HOST.notificationShow)).toHaveLength(0);
    expect(warn).toHaveBeenCalledWith('Notifications are not available:', 'no bus');
    expect(chimes).toBe(1);
    expect(FakeAudioContext.made[0].nodes.filter((n) => n.started >= 0)).toHaveLength(4);
    expect(await requestNotificationPermission()).toBe('unavailable');
  });

  it('reports "denied" after a refused request and "unknown" before one', async ({ native }) => {
    host(native, false, 'denied');
    expect(await notificationPermission()).toBe('unknown');
    expect(await requestNotificationPermission()).toBe('denied');
    expect(await notificationPermission()).toBe('denied');
  });

  it('uses the defaults (notify, no sound) before the settings load', async ({ native }) => {
    host(native, true);
    focus(false);
    await notifyCompletion({ title: 'x', body: 'y' });
    expect(native.callsOf(HOST.notificationShow)).toHaveLength(1);
    expect(chimes).toBe(0);
  });
});

describe('the chime', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    forgetAudioContext();
  });

  it('schedules two sine tones with their envelopes on one reused context', () => {
    FakeAudioContext.made = [];
    vi.stubGlobal('AudioContext', FakeAudioContext);
    expect(playChime()).toBe(true);
    expect(playChime()).toBe(true);
    expect(FakeAudioContext.made).toHaveLength(1);
    const ctx = FakeAudioContext.made[0];
    expect(ctx.resumed).toBe(1);
    const [master, osc1, gain1, osc2, gain2] = ctx.nodes;
    expect(master.gain.value).toBe(0.16);
    expect([osc1.type, osc1.frequency.value, osc1.started, osc1.stopped]).toEqual(['sine', 659.25, 10.02, 10.02 + 0.22 + 0.02]);
    expect(gain1.gain.events).toEqual([
      ['set', 0.0001, 10.02],
      ['ramp', 1, 10.02 + 0.015],
      ['ramp', 0.0001, 10.02 + 0.22],
    ]);
    expect([osc2.frequency.value, osc2.started]).toEqual([830.61, 10.02 + 0.13]);
    expect(gain2.gain.events.at(-1)).toEqual(['ramp', 0.0001, 10.02 + 0.13 + 0.42]);
  });

  it('answers false without audio support or when scheduling fails', () => {
    vi.stubGlobal('AudioContext', undefined);
    expect(playChime()).toBe(false);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.stubGlobal(
      'AudioContext',
      class {
        state = 'running';
        createGain() {
          throw new Error('no');
        }
      },
    );
    expect(playChime()).toBe(false);
    expect(error.mock.calls[0][0]).toBe("Couldn't play the completion sound:");
  });
});

describe('the watch notifier', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const success = (outputPath?: string) => ({ kind: 'success' as const, inputPath: '/w/a.png', outputPath: outputPath as string, bytesSaved: 1 });

  it('sends one notification 4 seconds after the last of a burst', () => {
    const sent: unknown[] = [];
    const n = new WatchNotifier((x) => sent.push(x));
    for (let i = 0; i < 10; i++) {
      n.add(success(`/o/${i}.avif`));
      vi.advanceTimersByTime(1000);
    }
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(3000);
    expect(sent).toEqual([{ title: 'Watch folder: 10 images converted', body: 'The newest is 9.avif.' }]);
  });

  it('sends at least every 60 seconds while results keep coming', () => {
    const sent: unknown[] = [];
    const n = new WatchNotifier((x) => sent.push(x));
    for (let t = 0; t < 125; t += 3) {
      n.add(success('/o/x.avif'));
      vi.advanceTimersByTime(3000);
    }
    expect(sent).toHaveLength(2);
  });

  it('ignores skips, keeps the last name, flushes and cancels', () => {
    const sent: unknown[] = [];
    const n = new WatchNotifier((x) => sent.push(x));
    n.add({ kind: 'skipped', inputPath: '/w/a', reason: 'r' });
    vi.advanceTimersByTime(70000);
    expect(sent).toEqual([]);
    n.add(success('/o/first.avif'));
    n.add(success(undefined));
    n.add({ kind: 'error', inputPath: '/w/b', error: 'x' });
    n.flush();
    expect(sent).toEqual([{ title: 'Watch folder: 2 images converted', body: "1 image couldn't be converted. Open Korvane to see why." }]);
    n.add(success('/o/a.avif'));
    n.cancel();
    vi.advanceTimersByTime(70000);
    expect(sent).toHaveLength(1);
  });

  it.each([
    [1, 0, 'a.avif', { title: 'Watch folder: 1 image converted', body: 'a.avif is ready.' }],
    [2, 0, null, { title: 'Watch folder: 2 images converted' }],
    [0, 3, null, { title: "Watch folder: 3 images couldn't be converted", body: 'Open Korvane to see why.' }],
    [0, 0, 'x', null],
  ])('tally %s converted, %s failed', (c, f, name, notification) =>
    expect(watchTallyNotification(c, f, name)).toEqual(notification),
  );
});

describe('the completion watcher', () => {
  it('announces the end of a batch and a converted picture', () => {
    const sent: unknown[] = [];
    const stop = startCompletionWatcher((n) => sent.push(n));
    useBatchStore.setState({ isProcessing: true });
    useBatchStore.setState({
      isProcessing: false,
      notice: null,
      summary: { cancelled: false, converted: 3, skipped: 1, failed: 2 } as never,
    });
    useConversionStore.getState().setLastResult({ outputPath: '/o/pic.webp' } as never);
    useConversionStore.getState().setOptions({ quality: 5 });
    stop();
    useBatchStore.setState({ isProcessing: true });
    useBatchStore.setState({ isProcessing: false });
    expect(sent).toEqual([
      { title: 'Batch finished — some files failed', body: '3 converted, 1 skipped, 2 failed.' },
      { title: 'Image converted', body: 'pic.webp is ready.' },
    ]);
  });

  it.each([
    [{ tone: 'error', message: ' Disk full ' }, null, { title: 'Batch stopped', body: 'Disk full' }],
    [{ tone: 'info', message: 'Cancelled' }, { converted: 1 }, null],
    [null, { cancelled: true, converted: 1 }, null],
    [null, { cancelled: false, converted: 2, skipped: 0, failed: 0 }, { title: 'Batch finished', body: '2 converted.' }],
    [null, null, null],
  ])('notice %j, summary %j', (notice, summary, notification) =>
    expect(batchEndNotification(notice as never, summary as never)).toEqual(notification),
  );
});
