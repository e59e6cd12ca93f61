// The shell in a real browser: launch files, the session, keys, dialogs and drops.
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Devhost, FIXTURES, launchChromium, load, openPage, TEST_PAGE_DIR } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

// Records the page's own window events from before the application script runs.
async function recordWindowEvents(page: Page) {
  await page.addInitScript(() => {
    const seen: unknown[] = [];
    (window as unknown as { __korvnEvents: unknown[] }).__korvnEvents = seen;
    for (const type of ['korvn:load-file', 'korvn:open-file', 'korvn:convert']) {
      window.addEventListener(type, (e) => seen.push({ type, detail: (e as CustomEvent).detail ?? null }));
    }
  });
}
const windowEvents = (page: Page) => page.evaluate(() => (window as unknown as { __korvnEvents: unknown[] }).__korvnEvents);
const currentView = (page: Page) => page.evaluate(() => document.querySelector('[aria-current="page"]')?.textContent ?? '');

function pictures(home: string, names: string[]) {
  const folder = join(home, 'Pictures');
  mkdirSync(folder, { recursive: true });
  return names.map((name) => {
    const path = join(folder, name);
    copyFileSync(join(FIXTURES, 'photo.png'), path);
    return path;
  });
}

describe('launch files', () => {
  it('loads the same file from --open and open-files within 2 s once', async () => {
    const home = mkdtempSync(join(tmpdir(), 'korvane-launch-'));
    const [a] = pictures(home, ['a.png']);
    const host = await Devhost.start({ home, open: [a] });
    try {
      const opened = await openPage(browser, host);
      await recordWindowEvents(opened.page);
      await load(opened, host);
      await expect.poll(async () => (await host.log()).some((e) => e.name === 'get_initial_files' && e.ended !== null)).toBe(true);
      expect((await host.log()).some((e) => e.name === 'get_initial_files' && e.ok)).toBe(true);
      expect(await opened.page.textContent('body')).not.toContain("Couldn't check which file to open");
      await opened.page.waitForFunction(() => (window as unknown as { __korvnEvents: unknown[] }).__korvnEvents.length > 0);
      await host.emit('open-files', [a]);
      await opened.page.waitForTimeout(300);
      expect(await windowEvents(opened.page)).toEqual([{ type: 'korvn:load-file', detail: { path: a } }]);
      expect(await currentView(opened.page)).toContain('CONVERT');
      expect(opened.violations).toEqual([]);
      await opened.context.close();
    } finally {
      await host.dispose();
      rmSync(home, { recursive: true, force: true });
    }
  });

  it('fills the batch with several files', async () => {
    const host = await Devhost.start();
    try {
      const files = pictures(host.home, ['one.png', 'two.png']);
      const opened = await openPage(browser, host);
      await recordWindowEvents(opened.page);
      await load(opened, host);
      await opened.page.waitForSelector('nav');
      await host.emit('open-files', files);
      await opened.page.waitForFunction(() => document.querySelector('[aria-current="page"]')?.textContent?.includes('BATCH'));
      expect(await windowEvents(opened.page)).toEqual([]);
      await opened.context.close();
    } finally {
      await host.dispose();
    }
  });
});

describe('the session and the keys', () => {
  let host: Devhost;
  beforeAll(async () => {
    host = await Devhost.start();
  });
  afterAll(async () => {
    await host?.dispose();
  });

  it('restores the session after a reload in "resume" mode', async () => {
    const opened = await openPage(browser, host);
    await opened.page.addInitScript(() => {
      if (!localStorage.getItem('korvane-ui')) {
        localStorage.setItem('korvane-ui', JSON.stringify({ state: { startupMode: 'resume' }, version: 0 }));
      }
    });
    await load(opened, host);
    await opened.page.getByRole('button', { name: /HISTORY/ }).click();
    await opened.page.waitForFunction(() => {
      const saved = JSON.parse(localStorage.getItem('korvane-ui') ?? 'null');
      return saved?.state?.lastSession?.view === 'history';
    });
    await opened.page.reload();
    await opened.page.waitForSelector('nav');
    expect(await currentView(opened.page)).toContain('HISTORY');
    expect(await opened.page.isVisible('[data-view="history"]')).toBe(true);
    expect(await opened.page.isHidden('[data-view="convert"]')).toBe(true);
    expect(opened.violations).toEqual([]);
    await opened.context.close();
  });

  it('sends Ctrl+S and Ctrl+O to the Convert view, not from a text field', async () => {
    const opened = await openPage(browser, host);
    await recordWindowEvents(opened.page);
    await load(opened, host);
    await opened.page.waitForSelector('nav');
    await opened.page.keyboard.press('Control+S');
    await opened.page.keyboard.press('Control+O');
    await opened.page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'typing';
      document.body.append(input);
    });
    await opened.page.focus('#typing');
    await opened.page.keyboard.press('Control+S');
    expect(await windowEvents(opened.page)).toEqual([
      { type: 'korvn:convert', detail: null },
      { type: 'korvn:open-file', detail: null },
    ]);
    await opened.context.close();
  });
});

describe('the test page', () => {
  let host: Devhost;
  beforeAll(async () => {
    host = await Devhost.start({ assets: TEST_PAGE_DIR });
  });
  afterAll(async () => {
    await host?.dispose();
  });

  it('returns the focus through stacked dialogs, and Escape closes only the top one', async () => {
    const opened = await openPage(browser, host);
    await load(opened, host);
    const page = opened.page;
    await page.click('#open-outer');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('outer-field');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('open-confirm');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('outer-field');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[role="alertdialog"]');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Don't start");
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Don't start");
    await page.keyboard.press('Escape');
    expect(await page.textContent('#confirm-answer')).toBe('cancelled');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('open-confirm');
    expect(await page.isVisible('[aria-label="Outer dialog"]')).toBe(true);
    await page.keyboard.press('Escape');
    expect(await page.isVisible('[aria-label="Outer dialog"]')).toBe(false);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('open-outer');
    expect(opened.violations).toEqual([]);
    await opened.context.close();
  });

  it('hands drops only to the enabled drop target', async () => {
    const opened = await openPage(browser, host);
    await load(opened, host);
    const page = opened.page;
    await page.waitForSelector('[data-drop="b"]');
    await host.emit('drag-enter', null);
    await host.emit('drag-drop', { paths: ['/x/a.png', ''] });
    await page.waitForFunction(() => document.querySelectorAll('#drops li').length === 2);
    await page.evaluate(() => {
      const t = (window as unknown as { __korvaneTest: { harness: { setState(s: unknown): void } } }).__korvaneTest;
      t.harness.setState({ dropEnabled: { a: true, b: false } });
    });
    await page.waitForSelector('text=drop a: on');
    await host.emit('drag-drop', { paths: ['/x/b.png'] });
    await host.emit('drag-leave', null);
    await page.waitForFunction(() => document.querySelectorAll('#drops li').length === 4);
    expect(await page.$$eval('#drops li', (items) => items.map((i) => i.textContent))).toEqual([
      'b:enter',
      'b:/x/a.png',
      'a:/x/b.png',
      'a:leave',
    ]);
    await opened.context.close();
  });
});
