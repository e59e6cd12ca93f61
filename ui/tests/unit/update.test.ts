import { describe, expect, it, vi } from 'vitest';
import type { UpdateCheck } from '../../src/bridge/types';
import { useBatchStore } from '../../src/store/batch';
import { useUpdateStore } from '../../src/store/update';
import { conversionRunning } from '../../src/update/installRequest';
import {
  availableText,
  bannerVisible,
  checkFailureSentence,
  downloadPercent,
  INITIAL_UPDATE,
  installFailureSentence,
  releaseDateText,
  updateReducer,
  type UpdateAction,
  type UpdateState,
} from '../../src/update/rules';
import { deferred, flush } from '../support/fakeTransport';

const offer = (newVersion: string | null, extra: Partial<UpdateCheck> = {}): UpdateCheck => ({
  available: true,
  currentVersion: '1.1.0',
  newVersion,
  releaseNotes: 'Faster AVIF.',
  releaseDate: '2026-03-05',
  ...extra,
});

const run = (actions: UpdateAction[], from: UpdateState = { ...INITIAL_UPDATE }) => actions.reduce(updateReducer, from);

describe('the update transitions', () => {
  it('offers nothing for an empty new version, and goes back to idle', () => {
    const available = run([{ type: 'checked', result: offer('1.2.0') }]);
    expect(available.phase).toBe('available');
    expect(run([{ type: 'checked', result: offer('') }], available)).toEqual(INITIAL_UPDATE);
    expect(run([{ type: 'checked', result: { ...offer('1.2.0'), available: false } }], available)).toEqual(INITIAL_UPDATE);
  });

  it('keeps a dismissal for the same version only', () => {
    const dismissed = run([{ type: 'checked', result: offer('1.2.0') }, { type: 'dismiss' }]);
    expect([dismissed.phase, dismissed.dismissed, bannerVisible(dismissed)]).toEqual(['available', true, false]);
    const again = run([{ type: 'checked', result: offer('1.2.0') }], dismissed);
    expect([again.dismissed, bannerVisible(again)]).toEqual([true, false]);
    const newer = run([{ type: 'checked', result: offer('1.2.1') }], again);
    expect([newer.dismissed, bannerVisible(newer)]).toEqual([false, true]);
  });

  it('counts progress that only grows and installs once the total is reached', () => {
    const start = run([{ type: 'checked', result: offer('1.2.0') }, { type: 'start' }]);
    const steps = [100, 50, 200].map((d) => ({ type: 'progress' as const, downloaded: d, total: 200 }));
    const seen: [number, string][] = [];
    steps.reduce((s, a) => {
      const next = updateReducer(s, a);
      seen.push([next.downloaded, next.phase]);
      return next;
    }, start);
    expect(seen).toEqual([
      [100, 'downloading'],
      [100, 'downloading'],
      [200, 'installing'],
    ]);
  });

  it.each([
    [0, null],
    [null, null],
    [-5, null],
    [Number.NaN, null],
  ])('has no percentage for a total of %s', (total, percent) => {
    const s = run([{ type: 'checked', result: offer('1.2.0') }, { type: 'start' }, { type: 'progress', downloaded: 10, total }]);
    expect([s.phase, s.downloaded, downloadPercent(s)]).toEqual(['downloading', 10, percent]);
  });

  it('ignores checks while busy and allows only the actions of its phase', () => {
    const busy = run([{ type: 'checked', result: offer('1.2.0') }, { type: 'start' }]);
    expect(updateReducer(busy, { type: 'checked', result: offer('9.9.9') })).toBe(busy);
    expect(updateReducer(busy, { type: 'start' })).toBe(busy);
    expect(updateReducer(busy, { type: 'dismiss' })).toBe(busy);
    const failed = updateReducer(busy, { type: 'fail', message: '  ' });
    expect([failed.phase, failed.error, bannerVisible(failed)]).toEqual(['failed', "The update couldn't be installed.", true]);
    expect(updateReducer(INITIAL_UPDATE as UpdateState, { type: 'fail', message: 'x' })).toBe(INITIAL_UPDATE);
    expect(updateReducer(INITIAL_UPDATE as UpdateState, { type: 'start' })).toBe(INITIAL_UPDATE);
    const closed = updateReducer(failed, { type: 'dismiss' });
    expect([closed.phase, closed.dismissed, closed.error]).toEqual(['available', true, null]);
    expect(updateReducer(updateReducer(busy, { type: 'installed' }), { type: 'installed' }).phase).toBe('installing');
  });
});

describe('the update sentences', () => {
  it.each([
    ['Update check failed: error sending request for url (https://x/latest.json)', 'network'],
    ['Error: Update check failed: Connection refused (os error 111)', 'network'],
    ["Update check failed: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server", 'network'],
    ['Update check failed: the signature of the manifest is invalid', 'signature'],
    ['Update check failed: Could not parse the manifest', "Couldn't check for updates: Could not parse the manifest"],
    ['Update check failed:   ', "Couldn't check for updates."],
    ['Updater not available: no key', "Couldn't check for updates: Updater not available: no key"],
  ])('words the failed check %j', (message, want) => {
    const sentence = checkFailureSentence(message, 'example.test');
    if (want === 'network') {
      expect(sentence).toBe(
        "Couldn't check for updates — example.test can't be reached right now. Check your internet connection and try again.",
      );
    } else if (want === 'signature') {
      expect(sentence).toBe("Couldn't check for updates — the update information couldn't be verified. Try again later.");
    } else expect(sentence).toBe(want);
  });

  const DOWNLOAD = 'The update could not be downloaded or verified, so nothing was changed: ';
  const INSTALL = 'The update could not be installed: ';
  it.each([
    ['', "The update couldn't be installed."],
    [`${DOWNLOAD}error sending request`, "The update couldn't be downloaded. Check your internet connection and try again."],
    [`${DOWNLOAD}signature does not match the public key`, "The downloaded update couldn't be verified, so it was not installed."],
    [`${DOWNLOAD}No space left on device (os error 28)`, "There isn't enough free disk space to download the update."],
    [`${DOWNLOAD}write failed (os error 28)`, "There isn't enough free disk space to download the update."],
    [`${INSTALL}Permission denied (os error 13)`, "The update was downloaded but the installer wasn't allowed to run."],
    [`${INSTALL}install step refused (os error 13)`, "The update was downloaded but the installer wasn't allowed to run."],
    // On Linux 5 is an I/O error and 112 "host is down": neither is the disk nor a permission.
    [`${INSTALL}Input/output error (os error 5)`, `${INSTALL}Input/output error (os error 5)`],
    [`${DOWNLOAD}write failed (os error 112)`, `${DOWNLOAD}write failed (os error 112)`],
    ['Error: The update could not be installed: the archive is damaged', `${INSTALL}the archive is damaged`],
    ['A conversion is still running. Wait for it to finish, then install the update.', 'A conversion is still running. Wait for it to finish, then install the update.'],
  ])('words the failed install %j', (message, want) => {
    expect(installFailureSentence(message)).toBe(want);
  });

  it('reads a release date only from a leading calendar date', () => {
    const long = (y: number, m: number, d: number) =>
      new Date(y, m - 1, d).toLocaleDateString('en-US', { year: 'numeric', month: 'long', day: 'numeric' });
    expect(releaseDateText('2026-03-05T23:30:00Z', 'en-US')).toBe(long(2026, 3, 5));
    expect(releaseDateText('  2024-02-29 ', 'en-US')).toBe('February 29, 2024');
    for (const bad of [null, '', 'March 2026', '2026-03', '2023-02-29', '2026-13-01', 'x2026-03-05']) {
      expect(releaseDateText(bad, 'en-US')).toBeNull();
    }
  });

  it('says which version is offered', () => {
    expect(availableText({ newVersion: '1.2.0', currentVersion: '1.1.0' })).toBe('Korvane 1.2.0 is available. You have 1.1.0.');
    expect(availableText({ newVersion: '1.2.0', currentVersion: '' })).toBe('Korvane 1.2.0 is available.');
    expect(availableText({ newVersion: '1.2.0', currentVersion: '1.1.0 \t' })).toBe('Korvane 1.2.0 is available. You have 1.1.0.');
  });
});

describe('the update store', () => {
  it('keeps a quiet failed check to the console and shows one asked for', async ({ native }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    native.on('check_for_updates_now', () => Promise.reject('Update check failed: error sending request'));
    await useUpdateStore.getState().check(true);
    expect(useUpdateStore.getState().checkError).toBeNull();
    expect(warn).toHaveBeenCalledWith('Automatic update check failed:', 'Update check failed: error sending request');
    await useUpdateStore.getState().check();
    expect(useUpdateStore.getState().checkError).toMatch(/can't be reached right now/);
    native.on('check_for_updates_now', offer('1.2.0'));
    await useUpdateStore.getState().check();
    expect(useUpdateStore.getState()).toMatchObject({ checkError: null, checking: false, update: { phase: 'available' } });
  });

  it('follows the download and ends the subscription whatever the outcome', async ({ native }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useUpdateStore.getState().dispatch({ type: 'checked', result: offer('1.2.0') });
    const install = deferred();
    native.on('install_update_now', () => install.promise);
    const running = useUpdateStore.getState().install();
    await flush();
    native.emit('update-download-progress', { downloaded: 512, total: 2048 });
    native.emit('update-download-progress', { downloaded: 'lots' });
    expect(useUpdateStore.getState().update).toMatchObject({ phase: 'downloading', downloaded: 512, total: 2048 });
    install.reject('The update could not be installed: Permission denied (os error 13)');
    await running;
    expect(useUpdateStore.getState().update).toMatchObject({
      phase: 'failed',
      error: "The update was downloaded but the installer wasn't allowed to run.",
    });
    expect(native.listenerCount('update-download-progress')).toBe(0);
  });

  it('counts a running batch as a conversion', () => {
    expect(conversionRunning()).toBe(false);
    useBatchStore.setState({ isProcessing: true });
    expect(conversionRunning()).toBe(true);
  });
});
