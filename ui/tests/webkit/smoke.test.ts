// The real window: Korvane under a virtual display and a session bus, driven by
// WebKitWebDriver. HOME and the XDG folders live in a temporary folder.
import { copyFileSync, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { homeEnvironment, removeHome } from '../support/tempHome';
import { WebDriver, type Session } from './webdriver';

const APP = process.env.KORVANE_APP ?? '';
const FIXTURES = process.env.KORVANE_FIXTURE_DIR ?? '';

let home: string;
let driver: WebDriver;

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'korvane-webkit-'));
  const env = homeEnvironment(home, { WEBKIT_DISABLE_DMABUF_RENDERER: '1' });
  mkdirSync(join(home, 'Pictures'));
  copyFileSync(join(FIXTURES, 'photo.png'), join(home, 'Pictures', 'photo.png'));
  driver = await WebDriver.start(env);
});

afterAll(async () => {
  await driver?.stop();
  if (home) await removeHome(home);
});

async function openWindow(): Promise<Session> {
  const session = await driver.newSession(APP, ['--automation']);
  await session.waitFor("document.readyState === 'complete' && document.querySelector('nav[aria-label=\"Main\"]')");
  return session;
}

describe('the Korvane window', () => {
  it('loads the embedded page under its policy, crosses the bridge and shows an asset picture', async () => {
    const session = await openWindow();
    try {
      expect(await session.url()).toMatch(/^korvane:\/\/localhost\//);
      const page = await session.run<Record<string, unknown>>(`
        await Promise.all(['400', '700'].map((w) => document.fonts.load(w + ' 16px "Comic Neue"')));
        return {
          background: getComputedStyle(document.documentElement).backgroundColor,
          fonts: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.weight).sort(),
          bridge: typeof window.__KORVANE__,
        };`);
      expect(page).toEqual({ background: 'rgb(255, 254, 245)', fonts: ['400', '700'], bridge: 'object' });

      expect(await session.run(`return window.__KORVANE__.invoke('get_shell_extension_status', {});`)).toEqual({
        available: false,
        registered: false,
      });
      expect(await session.run(`return window.__KORVANE__.invoke('no_such_command', {}).catch((e) => 'refused: ' + e);`)).toBe(
        'refused: Command no_such_command not found',
      );

      const picture = await session.run<number[]>(
        `const img = new Image();
         img.src = window.__KORVANE__.convertFileSrc(arguments[0]);
         await img.decode();
         return [img.naturalWidth, img.naturalHeight];`,
        join(home, 'Pictures', 'photo.png'),
      );
      expect(picture[0]).toBeGreaterThan(0);
      expect(driver.output).not.toMatch(/Content Security Policy|Refused to (load|execute|apply)/i);
    } finally {
      await session.close();
    }
  });

  it('delivers an event from the native side to a listener', async ({ skip }) => {
    const session = await openWindow();
    try {
      // Stopping the watch folder always sends "watch-stopped"; a batch ends with
      // "conversion-complete". Whichever command has landed carries the event.
      const crossed = await session.run<{ got: unknown[]; refused: string[] }>(
        `const [picture, output] = arguments;
        const bridge = window.__KORVANE__;
        const got = [];
        const unlisten = ['watch-stopped', 'conversion-complete'].map((name) => bridge.listen(name, (e) => got.push(e.event)));
        const options = { format: 'png', quality: 80, speed: 4, lossless: false, chromaSubsampling: 'Yuv420',
          stripMetadata: false, colorProfile: 'keep', bitDepth: 'auto', preserveFileDate: false, resize: { type: 'none' },
          resizeAlgorithm: 'lanczos', lockAspectRatio: true, preventUpscale: true };
        const calls = [
          () => bridge.invoke('stop_watch_folder', {}),
          () => bridge.invoke('convert_batch', { request: { inputPaths: [picture], outputDir: output, options } }),
        ];
        const refused = [];
        for (const call of calls) {
          const failure = await call().then(() => null, (e) => String(e));
          if (failure === null) break;
          refused.push(failure);
        }
        for (let i = 0; i < 100 && got.length === 0 && refused.length < calls.length; i++) await new Promise((r) => setTimeout(r, 50));
        unlisten.forEach((u) => u());
        return { got, refused };`,
        join(home, 'Pictures', 'photo.png'),
        join(home, 'Pictures', 'out'),
      );
      if (crossed.refused.length === 2 && crossed.refused.every((r) => /not available yet/.test(r))) skip();
      expect(crossed.got.length).toBeGreaterThan(0);
      expect(['watch-stopped', 'conversion-complete']).toContain(crossed.got[0]);
    } finally {
      await session.close();
    }
  });

  it('keeps the theme across a restart', async () => {
    const first = await openWindow();
    await first.run(`
      const button = () => document.querySelector('[aria-label^="Switch theme"]');
      while (!button().getAttribute('aria-label').endsWith('dark')) button().click();
      await new Promise((r) => setTimeout(r, 100));`);
    expect(await first.run(`return document.documentElement.className;`)).toBe('dark');
    await first.close();

    const second = await openWindow();
    try {
      expect(await second.run(`return [document.documentElement.className, getComputedStyle(document.documentElement).backgroundColor];`)).toEqual([
        'dark',
        'rgb(26, 26, 26)',
      ]);
    } finally {
      await second.close();
    }
  });
});
