import { describe, expect, it, vi } from 'vitest';
import type { BatchSummary, ConversionResult, Macro } from '../../src/bridge/types';
import { HOST } from '../../src/bridge/hostNames';
import { macroBatchRequest } from '../../src/store/batch';
import { useConversionStore } from '../../src/store/conversion';
import { useHistoryStore } from '../../src/store/history';
import { useInFlightStore } from '../../src/store/inFlight';
import { useUIStore } from '../../src/store/ui';
import { createMacroBatchRunner } from '../../src/views/macros/macroBatchRunner';
import { editorChecks, macroChips, macroToSave, newMacro } from '../../src/views/macros/macroRules';
import { batchSummary as summary, deferred, flush, type FakeTransport } from '../support/fakeTransport';

const macro = (p: Partial<Macro> = {}, options: Partial<Macro['options']> = {}): Macro => {
  const m = newMacro();
  return { ...m, ...p, options: { ...m.options, ...options } };
};

describe('macro chips', () => {
  it.each([
    [macro({ filenameSuffix: '_web' }, { format: 'avif', quality: 80 }), ['AVIF', 'Q80', '_web']],
    // Lossless means nothing to AVIF, so its quality still counts.
    [macro({ filenameSuffix: '' }, { format: 'avif', quality: 70, lossless: true }), ['AVIF', 'Q70']],
    [macro({ filenameSuffix: '' }, { format: 'webp', quality: 75, lossless: true }), ['WEBP', 'LOSSLESS']],
    [macro({ filenameSuffix: '_t' }, { format: 'webp', quality: 75 }), ['WEBP', 'Q75', '_t']],
    [macro({ filenameSuffix: '_lossless' }, { format: 'png', lossless: false }), ['PNG', 'LOSSLESS', '_lossless']],
    [macro({ filenameSuffix: '' }, { format: 'jpg', quality: 90 }), ['JPG', 'Q90']],
  ])('%#', (m, chips) => expect(macroChips(m)).toEqual(chips));
});

describe('editor checks', () => {
  const builtins = ['Web 1920', 'Thumbnail 400'];
  it.each([
    [{ name: '  Mine  ' }, { trimmedName: 'Mine', clash: false, suffixProblem: null, canSave: true }],
    [{ name: '   ' }, { canSave: false, clash: false }],
    [{ name: 'web 1920' }, { clash: true, canSave: false }],
    [{ name: ' THUMBNAIL 400 ' }, { clash: true, canSave: false }],
    [{ name: 'Web 1920 copy' }, { clash: false, canSave: true }],
    [{ name: 'A', filenameSuffix: '_{width}' }, { suffixProblem: "Can't contain { or }.", canSave: false }],
    [{ name: 'A', filenameSuffix: '}' }, { suffixProblem: "Can't contain { or }.", canSave: false }],
    [{ name: 'A', filenameSuffix: 'a/b' }, { suffixProblem: 'Can\'t contain any of these characters: \\ / : * ? " < > |', canSave: false }],
    [{ name: 'A', filenameSuffix: 'a\u0007' }, { suffixProblem: "Can't contain control characters.", canSave: false }],
    [{ name: 'A', filenameSuffix: '' }, { suffixProblem: null, canSave: true }],
  ])('%j', (p, expected) => expect(editorChecks(macro(p), builtins, false)).toMatchObject(expected));

  it('cannot save while saving, and saves the trimmed name with fitted options', () => {
    expect(editorChecks(macro({ name: 'A' }), [], true).canSave).toBe(false);
    const saved = macroToSave(macro({ name: ' A ', outputDir: '/out', filenameSuffix: ' _x ' }, { format: 'jpg', lossless: true }));
    expect(saved).toMatchObject({ name: 'A', outputDir: '/out', filenameSuffix: ' _x ' });
    expect(saved.options.lossless).toBe(false);
  });
});

const result = (inputPath: string, outputPath: string, originalSize = 1000, newSize = 400) =>
  ({ inputPath, outputPath, originalSize, newSize, width: 10, height: 10, durationMs: 5, reductionPercent: 60, warnings: [] }) as ConversionResult;
const progress = (currentFile: string, status = 'Processing') => ({
  currentFile,
  currentIndex: 1,
  totalFiles: 2,
  percent: 50,
  status,
  bytesSaved: 0,
});

function notifications(native: FakeTransport) {
  return native.callsOf(HOST.notificationShow).map((c) => c.args);
}

describe('the macro batch runner', () => {
  const web = macro({ name: 'Web', filenameSuffix: '_web', outputDir: '/out' }, { format: 'webp', quality: 70 });
  const request = macroBatchRequest(web, ['/in/a.jpg', '/in/b.png']);

  function unfocused(native: FakeTransport) {
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    native.on(HOST.notificationPermission, true).on(HOST.notificationShow, null);
  }

  it('takes progress of its own files only, counts itself in flight, and ends with summary, history, totals and the notice', async ({ native }) => {
    unfocused(native);
    const reply = deferred<BatchSummary>();
    native.on('convert_batch', () => reply.promise);
    const runner = createMacroBatchRunner();
    const running = runner.run(request, 'Web', 'macro');
    await flush();
    expect(runner.state.getState()).toMatchObject({ isRunning: true, label: 'Web', total: 2 });
    expect(useInFlightStore.getState().count).toBe(1);
    expect(native.callsOf('convert_batch')[0].args.request).toMatchObject({ filenamePattern: '{name}_web', onConflict: 'rename' });

    useConversionStore.getState().setProgress(progress('/elsewhere/x.jpg'));
    expect(runner.state.getState().progress).toBeNull();
    useConversionStore.getState().setProgress(progress('/in/./a.jpg'));
    expect(runner.state.getState().progress?.currentFile).toBe('/in/./a.jpg');

    reply.resolve(summary({ successful: [result('/in/a.jpg', '/out/a_web.webp')], failed: [{ path: '/in/b.png', error: 'Failed to decode image' }] }));
    await running;
    const state = runner.state.getState();
    expect(state).toMatchObject({ isRunning: false, label: 'Web', total: 2, cancelled: false, error: null });
    expect(state.summary).toMatchObject({ converted: 1, failed: 1 });
    expect(useInFlightStore.getState().count).toBe(0);
    expect(useUIStore.getState()).toMatchObject({ sessionFilesConverted: 1, sessionBytesSaved: 600 });
    expect(useHistoryStore.getState().entries[0]).toMatchObject({ tool: 'macro', inputName: 'Web: in (2 files)', outputPath: '/out', outputFormat: 'webp' });
    await flush();
    expect(notifications(native)).toEqual([{ title: 'Web finished', body: '1 converted, 1 failed.' }]);

    // Progress after the run changes nothing.
    useConversionStore.getState().setProgress(progress('/in/b.png'));
    expect(runner.state.getState().progress).toBeNull();
  });

  it('follows the pause cycle, with a paused report before the reply', async ({ native }) => {
    const reply = deferred<BatchSummary>();
    const pauseReply = deferred();
    native.on('convert_batch', () => reply.promise).on('pause_conversion', () => pauseReply.promise).on('resume_conversion', null);
    const runner = createMacroBatchRunner();
    const running = runner.run(request, 'Web', 'macro');
    await flush();
    const pausing = runner.pause();
    expect(runner.state.getState().pauseState).toBe('pausing');
    useConversionStore.getState().setProgress(progress('', 'paused'));
    expect(runner.state.getState().pauseState).toBe('paused');
    pauseReply.resolve(null);
    await pausing;
    expect(runner.state.getState().pauseState).toBe('paused');
    const resuming = runner.resume();
    expect(runner.state.getState().pauseState).toBe('resuming');
    useConversionStore.getState().setProgress(progress('', 'Paused'));
    expect(runner.state.getState().pauseState).toBe('resuming');
    await resuming;
    expect(runner.state.getState().pauseState).toBe('running');
    reply.resolve(summary({ successful: [result('/in/a.jpg', '/out/a_web.webp')] }));
    await running;
  });

  it.for([
    ['a cancelled reply with nothing done', summary({ cancelled: true }), { cancelled: true, summary: null }, 0],
    ['a cancelled reply after one file', summary({ cancelled: true, successful: [result('/in/a.jpg', '/out/a.webp')] }), { cancelled: false }, 1],
    ['a reply with nothing at all', summary({}), { cancelled: false, summary: null }, 0],
  ] as const)('%s: no notification', async ([, reply, expected, historyEntries], { native }) => {
    unfocused(native);
    native.on('convert_batch', reply);
    const runner = createMacroBatchRunner();
    await runner.run(request, 'Web', 'macro');
    await flush();
    expect(runner.state.getState()).toMatchObject(expected);
    expect(useHistoryStore.getState().entries).toHaveLength(historyEntries);
    expect(notifications(native)).toEqual([]);
  });

  it('words failures, keeps cancellations quiet, ignores a second run and an empty one', async ({ native }) => {
    native.on('convert_batch', () => Promise.reject('A conversion is already in progress'));
    const runner = createMacroBatchRunner();
    await runner.run({ ...request, inputPaths: [] }, 'Web', 'macro');
    expect(native.callsOf('convert_batch')).toHaveLength(0);
    await runner.run(request, 'Web', 'macro');
    expect(runner.state.getState().error).toBe('Another conversion is already running. Wait for it to finish.');
    native.on('convert_batch', () => Promise.reject('Conversion cancelled'));
    await runner.run(request, 'Web', 'macro');
    expect(runner.state.getState()).toMatchObject({ cancelled: true, error: null });
    runner.dismiss();
    expect(runner.state.getState().label).toBeNull();
  });
});
