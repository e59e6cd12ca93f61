// A real batch through the page's controller and the real conversion commands.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Devhost, FIXTURES, launchChromium, load, openPage, TEST_PAGE_DIR, unfocus, type OpenedPage } from './harness';

let browser: Browser;
let host: Devhost;
let opened: OpenedPage;

interface Row {
  path: string;
  status: string;
  error?: string;
}

// Runs in the page: the batch store and friends.
type T = Window & {
  __korvaneTest: {
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    stores: Record<string, { getState(): any; setState(s: unknown): void }>;
    converterApi: Record<string, (...a: unknown[]) => Promise<unknown>>;
    friendlyError(e: unknown): string;
  };
};

beforeAll(async () => {
  [browser, host] = await Promise.all([launchChromium(), Devhost.start({ assets: TEST_PAGE_DIR })]);
  opened = await openPage(browser, host);
  await load(opened, host);
  await opened.page.waitForSelector('h1');
});
afterAll(async () => {
  await browser?.close();
  await host?.dispose();
});

function folderOf(name: string, files: Record<string, string>) {
  const folder = join(host.home, 'Pictures', name);
  mkdirSync(folder, { recursive: true });
  return Object.entries(files).map(([file, fixture]) => {
    const path = join(folder, file);
    if (fixture === 'damaged') writeFileSync(path, readFileSync(join(FIXTURES, 'photo.png')).subarray(0, 300));
    else copyFileSync(join(FIXTURES, fixture), path);
    return path;
  });
}

async function startBatch(page: Page, paths: string[], outputFolder: string, options: Record<string, unknown> = {}) {
  await page.evaluate(
    ([p, out, opts]) => {
      const { stores } = (window as unknown as T).__korvaneTest;
      const batch = stores.useBatchStore.getState() as unknown as {
        clearAll(): void;
        addPaths(p: string[]): number;
        setOutputFolder(f: string): void;
        start(): void;
      };
      batch.clearAll();
      (stores.useConversionStore.getState() as unknown as { setOptions(o: unknown): void }).setOptions(opts);
      batch.addPaths(p as string[]);
      batch.setOutputFolder(out as string);
      batch.start();
    },
    [paths, outputFolder, options] as const,
  );
}

const batchState = (page: Page) =>
  page.evaluate(() => {
    const s = (window as unknown as T).__korvaneTest.stores.useBatchStore.getState() as unknown as Record<string, unknown>;
    return {
      isProcessing: s.isProcessing as boolean,
      pauseState: s.pauseState as string,
      notice: s.notice as { tone: string; message: string } | null,
      summary: s.summary as Record<string, unknown> | null,
      progress: s.progress as Record<string, unknown> | null,
      rows: (s.files as Row[]).map((f) => ({ path: f.path, status: f.status, error: f.error })),
    };
  });

const waitIdle = (page: Page) =>
  page.waitForFunction(() => !(window as unknown as T).__korvaneTest.stores.useBatchStore.getState().isProcessing, null, {
    timeout: 60000,
  });

describe('a real batch', () => {
  it('gives the right rows, summary, totals and history entry', async () => {
    const paths = folderOf('run', { 'a.png': 'photo.png', 'b.jpg': 'photo.jpg', 'c.png': 'damaged' });
    const out = join(host.home, 'Pictures', 'run-out');
    await startBatch(opened.page, paths, out, { format: 'webp', quality: 70 });
    await waitIdle(opened.page);
    const state = await batchState(opened.page);
    expect(state.rows.map((r) => r.status)).toEqual(['completed', 'completed', 'error']);
    expect(state.rows[2].error).toMatch(/^This image couldn't be read/);
    expect(state.summary).toMatchObject({ converted: 2, failed: 1, skipped: 0, notStarted: 0, openTarget: out });
    const totals = await opened.page.evaluate(() => {
      const { stores } = (window as unknown as T).__korvaneTest;
      const ui = stores.useUIStore.getState() as unknown as { sessionFilesConverted: number; sessionBytesSaved: number };
      const history = stores.useHistoryStore.getState() as unknown as { entries: Record<string, unknown>[] };
      return { files: ui.sessionFilesConverted, bytes: ui.sessionBytesSaved, entry: history.entries[0] };
    });
    expect(totals.files).toBe(2);
    expect(totals.entry).toMatchObject({
      inputName: 'run (3 files)',
      outputPath: out,
      outputFormat: 'webp',
      type: 'batch',
      tool: 'batch',
      batchInfo: { totalFiles: 3, successCount: 2, errorCount: 1 },
    });
    expect(await opened.page.textContent('.summary-card')).toContain('Finished');
  });

  it('pauses, resumes, and refuses another conversion meanwhile', async () => {
    const names: Record<string, string> = {};
    for (let i = 0; i < 64; i++) names[`p${i}.jpg`] = 'photo.jpg';
    const paths = folderOf('pause', names);
    await opened.page.evaluate(() => {
      const t = (window as unknown as T).__korvaneTest as unknown as {
        listen(e: string, h: (p: { status: string }) => void): Promise<unknown>;
      };
      const statuses: string[] = [];
      (window as unknown as { __statuses: string[] }).__statuses = statuses;
      return t.listen('conversion-progress', (p) => statuses.push(p.status));
    });
    await startBatch(opened.page, paths, join(host.home, 'Pictures', 'pause-out'), { format: 'avif', speed: 1, quality: 90 });
    await opened.page.waitForFunction(() => !!(window as unknown as T).__korvaneTest.stores.useBatchStore.getState().progress);

    const refused = await opened.page.evaluate(async (p) => {
      const t = (window as unknown as T).__korvaneTest;
      return t.converterApi.convertImage(p, `${p}.webp`, { format: 'webp' }).then(
        () => 'converted',
        (e) => t.friendlyError(e),
      );
    }, paths[0]);
    expect(refused).toBe('Another conversion is already running. Wait for it to finish.');

    await opened.page.evaluate(() => (window as unknown as T).__korvaneTest.stores.useBatchStore.getState().pause());
    await opened.page.waitForFunction(
      () => (window as unknown as T).__korvaneTest.stores.useBatchStore.getState().pauseState === 'paused',
      null,
      { timeout: 30000 },
    );
    expect(await opened.page.textContent('.run-progress')).toContain('Paused at');
    // The converter itself reports the pause once the running files have stopped.
    await opened.page.waitForFunction(() => (window as unknown as { __statuses: string[] }).__statuses.includes('paused'));
    const log = await host.log();
    expect(log.some((e) => e.name === 'pause_conversion' && e.ok)).toBe(true);
    await opened.page.evaluate(() => (window as unknown as T).__korvaneTest.stores.useBatchStore.getState().resume());
    await waitIdle(opened.page);
    const state = await batchState(opened.page);
    expect(state.rows.every((r) => r.status === 'completed')).toBe(true);
  });

  it('leaves the rest pending when cancelled, with the notice', async () => {
    const names: Record<string, string> = {};
    for (let i = 0; i < 96; i++) names[`c${i}.jpg`] = 'photo.jpg';
    const paths = folderOf('cancel', names);
    await startBatch(opened.page, paths, join(host.home, 'Pictures', 'cancel-out'), { format: 'avif', speed: 1, quality: 90 });
    await opened.page.waitForFunction(() => !!(window as unknown as T).__korvaneTest.stores.useBatchStore.getState().progress);
    await opened.page.evaluate(() => (window as unknown as T).__korvaneTest.stores.useBatchStore.getState().cancel());
    await waitIdle(opened.page);
    const state = await batchState(opened.page);
    const pending = state.rows.filter((r) => r.status === 'pending').length;
    expect(pending).toBeGreaterThan(0);
    expect(state.notice).toEqual({
      tone: 'info',
      message: `Cancelled — ${pending} file${pending === 1 ? ' was' : 's were'} not started. Press Start to carry on with the rest.`,
    });
  });

  it('tells the unfocused user that some files failed', async () => {
    const paths = folderOf('report', { '=SUM(A1).png': 'photo.png', 'broken.png': 'damaged' });
    const other = await unfocus(opened);
    expect(await opened.page.evaluate(() => document.hasFocus())).toBe(false);
    await startBatch(opened.page, paths, join(host.home, 'Pictures', 'report-out'), { format: 'png' });
    await waitIdle(opened.page);
    await expect
      .poll(async () => (await host.log()).filter((e) => e.name === 'notification|notify').map((e) => e.args.title))
      .toContain('Batch finished — some files failed');
    await opened.page.bringToFront();
    await other.close();
  });

  it('writes the report beside an existing one, with a BOM, CR LF lines, 11 columns and guarded cells', async () => {
    await opened.page.waitForSelector('text=Save report (CSV)');
    const existing = join(host.home, 'report.csv');
    writeFileSync(existing, 'keep me');
    await host.queueDialogAnswers(join(host.home, 'report'));
    await opened.page.click('text=Save report (CSV)');
    await opened.page.waitForSelector('text=Report saved as report-1.csv.');
    expect(readFileSync(existing, 'utf8')).toBe('keep me');
    const csv = readFileSync(join(host.home, 'report-1.csv'), 'utf8');
    expect(csv.startsWith('\ufeffFile,Folder,Result,')).toBe(true);
    const lines = csv.slice(1).split('\r\n');
    expect(lines.at(-1)).toBe('');
    expect(lines[0].split(',')).toHaveLength(11);
    expect(lines[1].startsWith("'=SUM(A1).png,")).toBe(true);
    expect(lines[2]).toMatch(/^broken\.png,.*,Failed,,,,,,,,"?This image couldn't be read/);
  });
});
