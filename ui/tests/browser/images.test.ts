// Pictures in a real browser: the asset route, renditions, and the wording of real failures.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Devhost, FIXTURES, launchChromium, load, mostAtOnce, openPage, TEST_PAGE_DIR, type OpenedPage } from './harness';

let browser: Browser;
let host: Devhost;
let opened: OpenedPage;
let pictures: string;

type Test = {
  __korvaneTest: {
    harness: { setState(s: unknown): void };
    converterApi: { getImageInfo(p: string): Promise<unknown> };
    friendlyError(e: unknown): string;
  };
};

beforeAll(async () => {
  [browser, host] = await Promise.all([launchChromium(), Devhost.start({ assets: TEST_PAGE_DIR })]);
  pictures = join(host.home, 'Pictures');
  mkdirSync(pictures, { recursive: true });
  opened = await openPage(browser, host);
  await load(opened, host);
  await opened.page.waitForSelector('h1');
});
afterAll(async () => {
  await browser?.close();
  await host?.dispose();
});

function showThumbs(thumbs: { path: string; preferPreview?: boolean }[]) {
  return opened.page.evaluate((list) => (window as unknown as Test).__korvaneTest.harness.setState({ thumbs: list }), thumbs);
}

async function thumbSources() {
  await opened.page.waitForFunction(() =>
    [...document.querySelectorAll('.test-thumb')].every((t) => {
      const img = t.querySelector('img');
      return img && img.complete && img.naturalWidth > 0;
    }),
  );
  return opened.page.$$eval('.test-thumb img', (imgs) => imgs.map((i) => (i as HTMLImageElement).src));
}

describe('thumbnails', () => {
  it('shows a PNG in the scope through the asset route', async () => {
    const png = join(pictures, 'in scope.png');
    copyFileSync(join(FIXTURES, 'photo.png'), png);
    await showThumbs([{ path: png }]);
    const [src] = await thumbSources();
    expect(new URL(src).pathname).toBe(`/asset/${encodeURIComponent(png)}`);
    expect(opened.violations).toEqual([]);
  });

  it('shows HEIC and out-of-scope pictures through renditions, at most 3 at a time', async () => {
    const outside = ['photo.jpg', 'photo.png', 'heif-8.heic', 'heif-exif.heic', 'encode-photo.png', 'alpha.png'].map((n) =>
      join(FIXTURES, n),
    );
    const heic = join(pictures, 'inside.heic');
    copyFileSync(join(FIXTURES, 'heif-8.heic'), heic);
    await showThumbs([...outside, heic].map((path) => ({ path })));
    const sources = await thumbSources();
    expect(sources.every((s) => s.startsWith('data:image/'))).toBe(true);
    const log = await host.log();
    const asked = log.filter((e) => e.name === 'get_preview_image');
    expect(asked.length).toBeGreaterThanOrEqual(7);
    expect(mostAtOnce(log, 'get_preview_image')).toBeLessThanOrEqual(3);
    expect(opened.violations).toEqual([]);
  });
});

describe('failures reach the user as sentences', () => {
  it('words missing, unsupported and damaged files', async () => {
    const damaged = join(pictures, 'damaged.png');
    // Cut inside the header: with the header whole, the facts come from it and the file reads.
    writeFileSync(damaged, readFileSync(join(FIXTURES, 'photo.png')).subarray(0, 20));
    // A file whose content no decoder recognises goes by its extension: a text file named .png
    // is a damaged PNG, so the unsupported file has an extension Korvane does not open.
    const unsupported = join(pictures, 'notes.txt');
    writeFileSync(unsupported, 'These are plain words, not a picture.\n'.repeat(20));
    const wordings = await opened.page.evaluate(
      async (paths) => {
        const t = (window as unknown as Test).__korvaneTest;
        return Promise.all(paths.map((p) => t.converterApi.getImageInfo(p).then(() => 'read', (e) => t.friendlyError(e))));
      },
      [join(pictures, 'gone.png'), unsupported, damaged],
    );
    expect(wordings[0]).toBe('That file or folder no longer exists. Select it again and try again.');
    expect(wordings[1]).toBe(
      "This file format isn't supported as an input. Korvane can open: PNG, JPG/JPEG/JFIF, WebP, AVIF, HEIC/HEIF, TIFF, BMP, GIF, ICO.",
    );
    expect(wordings[2]).toMatch(/^This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported/);
  });
});
