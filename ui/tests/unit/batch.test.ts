import { describe, expect, it, vi } from 'vitest';
import type { BatchSummary, ConversionResult } from '../../src/bridge/types';
import { converterApi } from '../../src/bridge/commands';
import { defaultNamingRule } from '../../src/rules/naming';
import { defaultOptions } from '../../src/rules/options';
import {
  baseFolderOf,
  buildBatchRequest,
  folderReadText,
  macroBatchRequest,
  pendingPaths,
  skippedFilesText,
  trashName,
  useBatchStore,
} from '../../src/store/batch';
import { useHistoryStore } from '../../src/store/history';
import { countConversion, useInFlightStore } from '../../src/store/inFlight';
import { nextPauseState, type PauseEvent, type PauseState } from '../../src/store/pause';
import { useUIStore } from '../../src/store/ui';
import { batchSummary as summary, deferred, flush, type FakeTransport } from '../support/fakeTransport';

const batch = () => useBatchStore.getState();
const statuses = () => batch().files.map((f) => f.status);
const info = (path: string) => ({ path, name: path, width: 10, height: 10, size: 100, format: 'png', hasAlpha: false, bitDepth: 8 });
const result = (inputPath: string, outputPath = inputPath.replace(/\.\w+$/, '.avif')) =>
  ({ inputPath, outputPath, originalSize: 1000, newSize: 300, width: 10, height: 10, durationMs: 5, reductionPercent: 70, warnings: [] }) as ConversionResult;

function withInfo(native: FakeTransport) {
  native.on('get_image_info', ({ path }) => info(String(path)));
}

describe('the pause cycle', () => {
  const table: [PauseState, PauseEvent, PauseState][] = [
    ['running', 'pauseRequested', 'pausing'],
    ['pausing', 'pauseConfirmed', 'paused'],
    ['pausing', 'pauseFailed', 'running'],
    ['paused', 'resumeRequested', 'resuming'],
    ['resuming', 'resumeConfirmed', 'running'],
    ['resuming', 'resumeFailed', 'paused'],
    ['running', 'pauseReported', 'paused'],
    ['pausing', 'pauseReported', 'paused'],
    ['resuming', 'pauseReported', 'resuming'],
    ['running', 'pauseConfirmed', 'running'],
    ['paused', 'pauseRequested', 'paused'],
    ['running', 'resumeConfirmed', 'running'],
  ];
  it.each(table)('%s + %s → %s', (from, event, to) => expect(nextPauseState(from, event)).toBe(to));
});

describe('adding rows', () => {
  it('adds each path key once and reads details four at a time', async ({ native }) => {
    const replies: ReturnType<typeof deferred>[] = [];
    native.on('get_image_info', () => {
      const d = deferred();
      replies.push(d);
      return d.promise;
    });
    expect(batch().addPaths(['/a/x.png', '/a/./x.png', '/a/y.png'])).toBe(2);
    expect(batch().addPaths(['/a/x.png'])).toBe(0);
    batch().addPaths(['/a/1.png', '/a/2.png', '/a/3.png', '/a/4.png']);
    await flush();
    expect(replies).toHaveLength(4);
    replies[0].resolve(info('/a/x.png'));
    replies[1].reject('Failed to decode image: bad');
    await flush();
    expect(replies).toHaveLength(6);
    expect(batch().files[0].info?.width).toBe(10);
    expect(batch().files[1].infoError).toMatch(/^This image couldn't be read/);
  });

  it('says what it skipped', ({ native }) => {
    withInfo(native);
    expect(batch().addPaths(['/a/doc.pdf'])).toBe(0);
    expect(batch().notice).toEqual({ tone: 'info', message: 'None of those files are images Korvane can convert.' });
    batch().addPaths(['/a/x.png', '/a/doc.pdf', '/a/b.txt']);
    expect(batch().notice?.message).toBe("2 files that aren't supported images were skipped.");
    expect(skippedFilesText(1)).toBe("1 file that isn't a supported image was skipped.");
    expect(skippedFilesText(0)).toBe('');
  });

  it('reads a folder in natural order', async ({ native }) => {
    withInfo(native);
    native.on('scan_folder', { baseDir: '/p', files: ['/p/photo10.jpg', '/p/photo2.jpg', '/p/Photo1.jpg', ''], unsupported: 2 });
    await batch().addFolder('/p');
    expect(batch().files.map((f) => f.name)).toEqual(['Photo1.jpg', 'photo2.jpg', 'photo10.jpg']);
    expect(batch().notice?.message).toBe("Added 3 images from “p”. 2 files that aren't supported images were skipped.");
    expect(batch().scannedFolders).toEqual(['/p']);
    await batch().addFolder('/p/');
    expect(batch().notice?.message).toBe("Every image in “p” is already in the list. 2 files that aren't supported images were skipped.");
    expect(batch().scannedFolders).toEqual(['/p']);
  });

  it.each([
    [{ found: 0, added: 0, unsupported: 0, includeSubfolders: false }, 'No images were found in “F”. Tick “Include subfolders” to look inside its subfolders too.'],
    [{ found: 0, added: 0, unsupported: 1, includeSubfolders: true }, "“F” has no images Korvane can convert. 1 file that isn't a supported image was skipped."],
    [{ found: 3, added: 1, unsupported: 0, includeSubfolders: true }, 'Added 1 image from “F”. 2 were already in the list.'],
    [{ found: 2, added: 1, unsupported: 0, includeSubfolders: true }, 'Added 1 image from “F”. 1 was already in the list.'],
  ])('folder text %j', (read, text) => expect(folderReadText('F', read)).toBe(text));

  it('reads a dropped folder and counts a dropped document as skipped', async ({ native }) => {
    withInfo(native);
    native.on('scan_folder', ({ path }) => {
      if (path === '/drop/pics') return { baseDir: '/drop/pics', files: ['/drop/pics/a.png'], unsupported: 0 };
      return Promise.reject(`Not a folder: ${path}`);
    });
    await batch().addDropped(['/drop/pics']);
    expect(batch().files).toHaveLength(1);
    batch().clearAll();
    await batch().addDropped(['/drop/pics', '/drop/doc.pdf']);
    expect(batch().files).toHaveLength(1);
    expect(batch().notice).toEqual({ tone: 'info', message: "1 file that isn't a supported image was skipped." });
    await batch().addDropped(['/drop/nothing']);
    expect(batch().notice?.tone).toBe('error');
    await batch().addDropped(['/drop/x.png', '/drop/gone']);
    expect(batch().notice).toEqual({ tone: 'error', message: "Couldn't read “gone”: Not a folder: /drop/gone" });
  });

  it('moves, removes, retries and clears rows', ({ native }) => {
    withInfo(native);
    batch().addPaths(['/a/1.png', '/a/2.png', '/a/3.png']);
    batch().moveFile('/a/3.png', 'top');
    batch().moveFile('/a/1.png', 'down');
    batch().moveFile('/a/2.png', 'down');
    batch().moveFile('/a/nope.png', 'up');
    expect(batch().files.map((f) => f.name)).toEqual(['3.png', '1.png', '2.png']);
    useBatchStore.setState({
      files: batch().files.map((f, i) => ({ ...f, status: i === 0 ? 'error' : i === 1 ? 'skipped' : 'completed', error: 'e', skipReason: 's' })),
    });
    batch().retryFailed();
    expect(statuses()).toEqual(['pending', 'skipped', 'completed']);
    expect(batch().files[0]).not.toHaveProperty('error');
    batch().retryFile('/a/1.png');
    expect(statuses()).toEqual(['pending', 'pending', 'completed']);
    batch().removeFile('/a/2.png');
    expect(batch().files).toHaveLength(2);
    batch().clearAll();
    expect(batch().files).toEqual([]);
  });
});

describe('requests', () => {
  it('finds the outermost folder read that holds every pending file', () => {
    expect(baseFolderOf(['/p/a/b/x.png'], ['/p/a', '/p'])).toBe('/p');
    expect(baseFolderOf(['/p/a/b/x.png'], ['/p', '/p/a'])).toBe('/p');
    expect(baseFolderOf(['/p/a/x.png', '/q/y.png'], ['/p'])).toBeNull();
  });

  it('builds the batch request', ({ native }) => {
    withInfo(native);
    batch().addPaths(['/p/a/x.png', '/p/y.png']);
    useBatchStore.setState({ scannedFolders: ['/p'], keepStructure: true, onConflict: 'skip' });
    expect(buildBatchRequest(batch(), false)).toBeNull();
    batch().setOutputFolder('/out');
    expect(buildBatchRequest(batch(), true)).toEqual({
      inputPaths: ['/p/a/x.png', '/p/y.png'],
      outputDir: '/out',
      options: defaultOptions(),
      filenamePattern: '{name}',
      skipExisting: true,
      preserveStructure: true,
      baseDir: '/p',
      onConflict: 'skip',
      afterConversion: 'trash',
    });
    batch().setDestination('source');
    expect(buildBatchRequest(batch(), false)).toMatchObject({ outputDir: null, preserveStructure: false, baseDir: null });
  });

  it('builds the request of a macro run', () => {
    const macro = { name: 'm', description: '', options: { ...defaultOptions(), format: 'jpg', lossless: true }, outputDir: '', filenameSuffix: '_web' } as never;
    expect(macroBatchRequest(macro, ['/a.png'])).toEqual({
      inputPaths: ['/a.png'],
      outputDir: null,
      options: { ...defaultOptions(), format: 'jpg' },
      filenamePattern: '{name}_web',
      skipExisting: false,
      preserveStructure: false,
      baseDir: null,
      onConflict: 'rename',
      afterConversion: 'keep',
    });
  });

  it('leaves out the conflict key of a single conversion without a policy', async ({ native }) => {
    native.on('convert_image', result('/a.png'));
    await converterApi.convertImage('/a.png', '/o.avif', defaultOptions());
    await converterApi.convertImage('/a.png', '/o.avif', defaultOptions(), 'overwrite');
    const [first, second] = native.callsOf('convert_image');
    expect(first.args).not.toHaveProperty('onConflict');
    expect(second.args.onConflict).toBe('overwrite');
  });

  it('names the Trash as this desktop does', () => {
    expect(trashName()).toBe('Trash');
  });
});

describe('a run', () => {
  function ready(native: FakeTransport, paths = ['/in/a.png', '/in/b.png', '/in/c.png']) {
    withInfo(native);
    batch().addPaths(paths);
    batch().setOutputFolder('/out');
  }

  it('refuses bad names, then converts and folds the reply into the rows', async ({ native }) => {
    ready(native);
    batch().setNaming({ mode: 'custom', pattern: '{format}' });
    batch().start();
    expect(batch().notice?.message).toBe(
      'Check the file names first — Every file would get the same name. Add {name} or {index} so each file gets its own.',
    );
    batch().setNaming(defaultNamingRule());

    const reply = deferred<BatchSummary>();
    native.on('convert_batch', () => reply.promise);
    batch().start();
    expect(batch().isProcessing).toBe(true);
    expect(useInFlightStore.getState().count).toBe(1);
    batch().handleProgress({ currentFile: '/in/./a.png', currentIndex: 1, totalFiles: 3, percent: 33, status: 'Processing', bytesSaved: 0 });
    batch().handleProgress({ currentFile: '/elsewhere.png', currentIndex: 1, totalFiles: 3, percent: 33, status: 'Processing', bytesSaved: 0 });
    expect(statuses()).toEqual(['finishing', 'pending', 'pending']);
    expect(batch().progress?.currentFile).toBe('/in/./a.png');

    reply.resolve(
      summary({
        successful: [result('/in/a.png')],
        failed: [{ path: '/in/b.png', error: 'Failed to decode image: truncated' }],
        skipped: [{ path: '/in/c.png', reason: '' }],
      }),
    );
    await flush();
    expect(statuses()).toEqual(['completed', 'error', 'skipped']);
    expect(batch().files[1].error).toMatch(/^This image couldn't be read .*\(truncated\)\.$/);
    expect(batch().files[2].skipReason).toBe('Skipped');
    expect(batch()).toMatchObject({ isProcessing: false, pauseState: 'running', progress: null, notice: null });
    expect(batch().summary).toMatchObject({ converted: 1, failed: 1, skipped: 1, notStarted: 0 });
    expect(batch().summary?.rows[2].note).toBe('Skipped');
    expect(useUIStore.getState()).toMatchObject({ sessionBytesSaved: 700, sessionFilesConverted: 1 });
    expect(useHistoryStore.getState().entries[0]).toMatchObject({ inputName: 'in (2 files)', outputPath: '/out', tool: 'batch' });
    expect(useInFlightStore.getState().count).toBe(0);
  });

  it('puts files not started back when cancelled', async ({ native }) => {
    const paths = Array.from({ length: 10 }, (_, i) => `/in/${i}.png`);
    ready(native, paths);
    native.on('cancel_conversion', undefined);
    const reply = deferred<BatchSummary>();
    native.on('convert_batch', () => reply.promise);
    batch().start();
    for (const p of paths.slice(0, 4)) {
      batch().handleProgress({ currentFile: p, currentIndex: 1, totalFiles: 10, percent: 10, status: 'Processing', bytesSaved: 0 });
    }
    await batch().cancel();
    expect(batch().isCancelling).toBe(true);
    reply.resolve(summary({ cancelled: true, successful: paths.slice(0, 3).map((p) => result(p)) }));
    await flush();
    expect(statuses().filter((s) => s === 'pending')).toHaveLength(7);
    expect(batch().notice).toEqual({ tone: 'info', message: 'Cancelled — 7 files were not started. Press Start to carry on with the rest.' });
    expect(batch().summary?.cancelled).toBe(true);
  });

  it('drops the summary of a cancelled run that did nothing, and words failures', async ({ native }) => {
    ready(native, ['/in/a.png']);
    native.on('convert_batch', summary({ cancelled: true }));
    batch().start();
    await flush();
    expect(batch().summary).toBeNull();
    expect(batch().notice?.message).toBe('Cancelled — 1 file was not started. Press Start to carry on with the rest.');

    native.on('convert_batch', () => Promise.reject('Conversion cancelled'));
    batch().start();
    await flush();
    expect(batch().notice).toEqual({ tone: 'info', message: 'Cancelled. Press Start to carry on.' });

    vi.spyOn(console, 'error').mockImplementation(() => {});
    native.on('convert_batch', () => Promise.reject('Failed to create output directory: Permission denied (os error 13)'));
    batch().start();
    batch().handleProgress({ currentFile: '/in/a.png', currentIndex: 1, totalFiles: 1, percent: 0, status: 'Processing', bytesSaved: 0 });
    await flush();
    expect(statuses()).toEqual(['pending']);
    expect(batch().notice?.tone).toBe('error');
    expect(batch().notice?.message).toMatch(/writing to that folder isn't allowed/);
  });

  it('refuses to start while another conversion is in flight, and asks about the Trash first', async ({ native }) => {
    ready(native, ['/in/a.png']);
    const other = deferred();
    const running = countConversion(() => other.promise);
    batch().start();
    expect(batch().isProcessing).toBe(false);
    expect(batch().notice?.message).toBe('Another conversion is running in a different screen. Start the batch when it has finished.');
    other.resolve(undefined);
    await running;

    native.on('convert_batch', summary({ successful: [result('/in/a.png')], trashed: 1 }));
    batch().setTrashOriginals(true);
    batch().start();
    expect(batch().trashPrompt).toEqual({ count: 1 });
    batch().cancelTrashPrompt();
    expect(batch().trashPrompt).toBeNull();
    batch().start();
    batch().confirmTrash();
    await flush();
    expect(native.callsOf('convert_batch').at(-1)!.args.request).toMatchObject({ afterConversion: 'trash' });
    expect(batch().summary).toMatchObject({ trashRequested: true, trashed: 1 });
  });

  it('pauses and resumes through the cycle, with progress reports in between', async ({ native }) => {
    ready(native, ['/in/a.png']);
    const reply = deferred<BatchSummary>();
    native.on('convert_batch', () => reply.promise);
    const pauseReply = deferred();
    native.on('pause_conversion', () => pauseReply.promise);
    native.on('resume_conversion', () => Promise.reject('gone'));
    batch().start();
    const pausing = batch().pause();
    expect(batch().pauseState).toBe('pausing');
    batch().handleProgress({ currentFile: '/in/a.png', currentIndex: 0, totalFiles: 1, percent: 0, status: 'paused', bytesSaved: 0 });
    expect(batch().pauseState).toBe('paused');
    expect(statuses()).toEqual(['pending']);
    pauseReply.resolve(undefined);
    await pausing;
    expect(batch().pauseState).toBe('paused');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await batch().resume();
    expect(batch().pauseState).toBe('paused');
    expect(batch().notice).toEqual({ tone: 'error', message: "Couldn't resume: gone" });
    reply.resolve(summary({ successful: [result('/in/a.png')] }));
    await flush();
    expect(batch().pauseState).toBe('running');
    batch().handleProgress({ currentFile: '/in/a.png', currentIndex: 1, totalFiles: 1, percent: 100, status: 'Processing', bytesSaved: 0 });
    expect(batch().progress).toBeNull();
    expect(pendingPaths(batch().files)).toEqual([]);
  });
});
