// The production page as the desktop program embeds it, served by the development host.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Devhost, launchChromium, load, openPage, PAGE_DIR } from './harness';

let host: Devhost;
let browser: Browser;

beforeAll(async () => {
  [host, browser] = await Promise.all([Devhost.start(), launchChromium()]);
});
afterAll(async () => {
  await browser?.close();
  await host?.dispose();
});

function builtAssets() {
  return readdirSync(join(PAGE_DIR, 'assets')).sort();
}

describe('the served page', () => {
  it('names the built files, admits its theme script by hash and changes the nonce per serve', async () => {
    const first = await host.raw('GET', `/?k=${host.token}`, undefined, { origin: null });
    const second = await host.raw('GET', '/index.html', undefined, { origin: null });
    expect(first.status).toBe(200);
    expect(first.headers['set-cookie']).toEqual([expect.stringMatching(/^korvane_devhost=\S+;.*SameSite=Strict/i)]);
    for (const name of builtAssets().filter((n) => /^index-/.test(n))) expect(first.body).toContain(`/assets/${name}`);
    expect(first.body).not.toContain('__KORVANE_STYLE_NONCE__');

    const policy = String(first.headers['content-security-policy']);
    const theme = /<script>([\s\S]*?)<\/script>/.exec(readFileSync(join(PAGE_DIR, 'index.html'), 'utf8'))![1];
    const hash = `'sha256-${createHash('sha256').update(theme).digest('base64')}'`;
    expect(policy).toMatch(/^default-src 'self'/);
    expect(policy.split('; ')[0]).toContain(hash);

    const nonceOf = (r: { headers: Record<string, unknown>; body: string }) => {
      const fromPolicy = /'nonce-([^']+)'/.exec(String(r.headers['content-security-policy']))![1];
      const fromPage = /<style nonce="([^"]+)"/.exec(r.body)![1];
      expect(fromPage).toBe(fromPolicy);
      return fromPolicy;
    };
    expect(nonceOf(first)).not.toBe(nonceOf(second));
  });

  it('loads without a policy violation, with both Comic Neue weights', async () => {
    const opened = await openPage(browser, host);
    await load(opened, host);
    await opened.page.waitForSelector('nav[aria-label="Main"]');
    const fonts = await opened.page.evaluate(async () => {
      await document.fonts.ready;
      const loaded = await Promise.all([document.fonts.load('400 16px "Comic Neue"'), document.fonts.load('700 16px "Comic Neue"')]);
      return loaded.map((list) => list.map((f) => `${f.family} ${f.weight} ${f.status}`));
    });
    expect(fonts.map((list) => list.map((f) => f.replace(/"/g, '')))).toEqual([['Comic Neue 400 loaded'], ['Comic Neue 700 loaded']]);
    const icon = await opened.page.evaluate(async () => {
      const img = document.querySelector<HTMLImageElement>('img.app-icon')!;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    });
    expect(icon).toEqual([512, 512]);
    expect(opened.violations).toEqual([]);
    await opened.context.close();
  });
});

describe('the theme', () => {
  it('paints a stored dark theme before the application script runs', async () => {
    const opened = await openPage(browser, host, { colorScheme: 'light' });
    await opened.page.addInitScript(() => {
      localStorage.setItem('korvane-ui', JSON.stringify({ state: { theme: 'dark' }, version: 0 }));
    });
    // Hold the application script back and look at the page without it.
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    await opened.page.route(/\/assets\/index-[\w-]+\.js$/, async (route) => {
      await held;
      await route.continue();
    });
    const loading = load(opened, host);
    await opened.page.waitForFunction(() => document.readyState !== 'loading');
    const before = await opened.page.evaluate(() => ({
      classes: document.documentElement.className,
      background: getComputedStyle(document.documentElement).backgroundColor,
      rendered: !!document.querySelector('nav'),
    }));
    expect(before).toEqual({ classes: 'dark', background: 'rgb(26, 26, 26)', rendered: false });
    release();
    await loading;
    await opened.page.waitForSelector('nav');
    expect(await opened.page.evaluate(() => document.documentElement.className)).toBe('dark');
    expect(opened.violations).toEqual([]);
    await opened.context.close();
  });

  it('follows the system live when the stored theme is "sepia" or garbage', async () => {
    for (const stored of ['{"state":{"theme":"sepia"},"version":0}', '{garbage']) {
      const opened = await openPage(browser, host, { colorScheme: 'dark' });
      await opened.page.addInitScript((value) => localStorage.setItem('korvane-ui', value), stored);
      await load(opened, host);
      await opened.page.waitForSelector('nav');
      const root = () => opened.page.evaluate(() => document.documentElement.className);
      expect(await root()).toBe('dark');
      await opened.page.emulateMedia({ colorScheme: 'light' });
      await opened.page.waitForFunction(() => document.documentElement.className === 'light');
      await opened.page.emulateMedia({ colorScheme: 'dark' });
      await opened.page.waitForFunction(() => document.documentElement.className === 'dark');
      await opened.context.close();
    }
  });
});

describe('the host guards its door', () => {
  it('refuses a bad token, Host or Origin', async () => {
    expect((await host.raw('GET', '/index.html', undefined, { cookie: null })).status).toBe(403);
    expect((await host.raw('GET', '/index.html', undefined, { cookie: 'korvane_devhost=wrong' })).status).toBe(403);
    expect((await host.raw('GET', '/?k=wrong', undefined, { cookie: null })).status).toBe(403);
    expect((await host.raw('GET', '/index.html', undefined, { host: 'evil.example' })).status).toBe(403);
    expect((await host.raw('GET', '/index.html', undefined, { host: `localhost:${new URL(host.origin).port}` })).status).toBe(403);
    expect((await host.raw('GET', '/index.html', undefined, { origin: 'http://evil.example' })).status).toBe(403);
    expect((await host.raw('GET', '/index.html', undefined, { origin: null, 'sec-fetch-site': 'cross-site' })).status).toBe(403);
    expect((await host.raw('GET', '/devhost/log', undefined, { cookie: null })).status).toBe(403);
    expect((await host.raw('GET', '/index.html')).status).toBe(200);
  });

  it('serves pictures only inside the scope', async () => {
    const secret = join(host.home, '.ssh', 'id_rsa');
    expect((await host.raw('GET', `/asset/${encodeURIComponent(secret)}`)).status).toBe(403);
    expect((await host.raw('GET', `/asset/${encodeURIComponent('/etc/passwd')}`)).status).toBe(403);
    expect((await host.raw('GET', '/asset/relative.png')).status).toBe(403);
  });

  it('answers a malformed message with an error', async () => {
    const opened = await openPage(browser, host);
    await load(opened, host);
    const replies = await opened.page.evaluate(
      (origin) =>
        new Promise<unknown[]>((resolve) => {
          const ws = new WebSocket(`${origin.replace('http', 'ws')}/ipc`);
          const got: unknown[] = [];
          ws.onmessage = (e) => {
            got.push(JSON.parse(e.data));
            if (got.length === 4) resolve(got);
          };
          ws.onopen = () => {
            ws.send('not json');
            ws.send(JSON.stringify({ id: 7, args: {} }));
            ws.send(JSON.stringify({ id: 8, cmd: 'no_such_command', args: {} }));
            ws.send(JSON.stringify({ id: 9, cmd: 'plugin:window|minimize', args: {} }));
          };
        }),
      host.origin,
    );
    expect(replies).toEqual([
      { id: null, err: expect.stringMatching(/malformed/i) },
      { id: 7, err: expect.stringMatching(/malformed/i) },
      { id: 8, err: 'Command no_such_command not found' },
      { id: 9, err: 'window.minimize not allowed' },
    ]);
    await opened.context.close();
  });
});
