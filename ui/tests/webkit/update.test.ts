// Self-update in the real window: the tests' build of Korvane (its update key made by the
// build, its endpoint from the environment) against a loopback update server. The offer at
// start-up with its notes and date, "Not now" until a newer version, a download whose
// signature fails, an install asked for during a batch, and a server that cannot be reached.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync, existsSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { homeEnvironment, removeHome } from '../support/tempHome';
import { SHOTS, shootDisplay } from './display';
import { WebDriver, type Session } from './webdriver';

const TEST_BUILD = process.env.KORVANE_TEST_BUILD ?? '';
const KEYS = process.env.KORVANE_UPDATE_KEYS ?? '';
const SERVER = process.env.KORVANE_UPDATE_SERVER ?? '';
const FIXTURES = process.env.KORVANE_FIXTURE_DIR ?? '';
// A photograph, slow to encode when enlarged, so that the batch is still running when asked.
const EXAMPLE = join(dirname(fileURLToPath(import.meta.url)), '../../../examples/sunset-field.jpg');

let home: string;
let site: string;
let program: string;
let server: ChildProcess | null = null;
let port = 0;
let driver: WebDriver | null = null;
// Run by hand without the tests' build, the journey is skipped; under CTest a missing piece is
// a failure, not a skip.
const ready = !!TEST_BUILD;

async function startServer(): Promise<number> {
  server = spawn('python3', [SERVER, site, '--chunk', '4096', '--lifetime', '170'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return Number(await new Promise<string>((resolve) => createInterface({ input: server!.stdout! }).once('line', resolve)));
}

async function stopServer() {
  if (!server || server.exitCode !== null || server.signalCode !== null) return;
  const ended = new Promise((r) => server!.once('exit', r));
  server.kill('SIGTERM');
  await ended;
}

// Offers `version` with a download signed by the build's key; one byte changed after signing
// when `tamper`.
function publish(version: string, tamper = false) {
  const download = join(site, `Korvane-${version}`);
  writeFileSync(download, `#!/bin/sh\necho ${version}\n`);
  execFileSync('minisign', ['-S', '-s', join(KEYS, 'update.sec'), '-m', download, '-x', `${download}.minisig`], { stdio: 'ignore' });
  if (tamper) writeFileSync(download, `#!/bin/sh\necho ${version} \n`);
  const manifest = {
    version,
    notes: `What changed in ${version}:\n- faster AVIF\n- <b>not markup</b>`,
    pub_date: '2026-03-05T23:30:00Z',
    url: `http://127.0.0.1:${port}/sized/Korvane-${version}`,
    signature: readFileSync(`${download}.minisig`).toString('base64'),
  };
  writeFileSync(join(site, 'manifest.json'), JSON.stringify(manifest));
}

const downloads = () =>
  existsSync(join(site, 'requests.log'))
    ? readFileSync(join(site, 'requests.log'), 'utf8').split('\n').filter((l) => l.includes('/Korvane-'))
    : [];

beforeAll(async () => {
  if (!ready) return;
  for (const needed of [TEST_BUILD, join(KEYS, 'update.sec'), SERVER]) {
    if (!existsSync(needed)) throw new Error(`the self-update journey needs ${needed}`);
  }
  home = mkdtempSync(join(tmpdir(), 'korvane-update-'));
  site = join(home, 'site');
  mkdirSync(site);
  mkdirSync(join(home, 'bin'));
  // A copy, so that no install can ever replace the build's own program.
  program = join(home, 'bin', 'Korvane');
  copyFileSync(TEST_BUILD, program);
  chmodSync(program, 0o755);
  port = await startServer();
  const env = homeEnvironment(home, {
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    KORVANE_TEST_UPDATE_ENDPOINT: `http://127.0.0.1:${port}/sized/manifest.json`,
  });
  driver = await WebDriver.start(env);
});

afterAll(async () => {
  await driver?.stop();
  await stopServer();
  if (home) await removeHome(home);
});

async function openWindow(): Promise<Session> {
  const session = await driver!.newSession(program, ['--automation']);
  await session.waitFor("document.readyState === 'complete' && document.querySelector('header.app-header')");
  return session;
}

const text = (s: Session) => s.run<string>('return document.body.textContent;');
const banner = (s: Session) => s.run<string>(`return document.querySelector('.update-banner')?.textContent ?? '';`);
const click = (s: Session, selector: string) => s.run(`document.querySelector(arguments[0]).click();`, selector);
const clickText = (s: Session, label: string) =>
  s.run(
    `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim().toUpperCase() === arguments[0].toUpperCase() || e.getAttribute('aria-label') === arguments[0]);
     if (!b) throw new Error('no button ' + arguments[0]);
     b.click();`,
    label,
  );

async function waitForText(s: Session, wanted: string, where = 'document.body', timeoutMs = 20000) {
  await s.waitFor(`(${where})?.textContent.includes(${JSON.stringify(wanted)})`, timeoutMs);
}

// Both themes, through the header's theme button (system → light → dark → system).
async function shoot(s: Session, name: string) {
  if (!SHOTS) return;
  for (const theme of ['light', 'dark', 'system']) {
    await s.run(
      `const button = () => document.querySelector('[aria-label^="Switch theme"]');
       for (let i = 0; i < 6 && !button().getAttribute('aria-label').endsWith(arguments[0]); i++) {
         button().click();
         await new Promise((r) => setTimeout(r, 100));
       }`,
      theme,
    );
    if (theme !== 'system') shootDisplay(`update-${name}-${theme}`);
  }
}

async function checkOnRequest(s: Session) {
  await click(s, 'button[aria-label="Open settings"]');
  await waitForText(s, 'Check for Updates Now', "document.querySelector('.settings-dialog')");
  await clickText(s, 'Check for Updates Now');
  await s.waitFor(`!document.querySelector('.settings-dialog')?.textContent.includes('Checking…')`);
}
const closeSettings = (s: Session) => click(s, 'button[aria-label="Close settings"]');

describe('self-update', () => {
  it('offers, hides, fails on a bad signature, waits for a batch and words an unreachable server', async ({ skip }) => {
    if (!ready) skip();
    publish('1.2.0');
    const session = await openWindow();
    try {
      await waitForText(session, 'Korvane 1.2.0 is available. You have 1.1.0.', "document.querySelector('.update-banner')");
      expect(await banner(session)).toMatch(/Released [A-Z][a-z]+ [56], 2026\./);
      await clickText(session, "What's new");
      await waitForText(session, "What's new in 1.2.0", "document.querySelector('.update-notes')");
      expect(await session.run(`return document.querySelector('.update-notes-text').textContent;`)).toBe(
        'What changed in 1.2.0:\n- faster AVIF\n- <b>not markup</b>',
      );
      await shoot(session, 'offer');

      await click(session, 'button[aria-label="Not now — hide this update message"]');
      await session.waitFor(`!document.querySelector('.update-banner')`);
      await checkOnRequest(session);
      await waitForText(session, 'Version 1.2.0 is available', "document.querySelector('.settings-dialog')");
      await closeSettings(session);
      expect(await banner(session)).toBe('');

      publish('1.2.1', true);
      await checkOnRequest(session);
      await closeSettings(session);
      await waitForText(session, 'Korvane 1.2.1 is available.', "document.querySelector('.update-banner')");
      await clickText(session, 'Install and restart');
      await waitForText(session, "Korvane 1.2.1 couldn't be installed.", "document.querySelector('.update-banner')", 30000);
      const failed = await banner(session);
      expect(failed).toContain("The downloaded update couldn't be verified, so it was not installed.");
      expect(failed).toContain('You are still on version 1.1.0.');
      await shoot(session, 'failed');
      expect(downloads()).toHaveLength(1);

      // A batch running: the small picture's progress reaches the page at once (tripled, it is
      // still tiny) while the large one (tripled to 2400 × 3600, AVIF at speed 1) takes
      // seconds, and "Try again" only asks to wait.
      const pictures = join(home, 'Pictures', 'batch');
      mkdirSync(pictures, { recursive: true });
      const inputs = [join(pictures, 'small.png'), join(pictures, 'large.jpg')];
      copyFileSync(join(FIXTURES, 'photo.png'), inputs[0]);
      copyFileSync(EXAMPLE, inputs[1]);
      await session.run(
        `const [inputs, out] = arguments;
         window.__batchSeen = false;
         window.__KORVANE__.listen('conversion-progress', () => { window.__batchSeen = true; });
         const options = { format: 'avif', quality: 90, speed: 1, lossless: false, chromaSubsampling: 'Yuv420',
           stripMetadata: false, colorProfile: 'keep', bitDepth: 'auto', preserveFileDate: false,
           resize: { type: 'percentage', value: 300 }, resizeAlgorithm: 'lanczos', lockAspectRatio: true, preventUpscale: false };
         window.__batch = window.__KORVANE__.invoke('convert_batch', { request: { inputPaths: inputs, outputDir: out, options } });`,
        inputs,
        join(home, 'Pictures', 'batch-out'),
      );
      await session.waitFor('window.__batchSeen === true');
      await clickText(session, 'Try again');
      await waitForText(session, 'A conversion is still running. The update can be installed as soon as it has finished', "document.querySelector('.update-banner')");
      expect(downloads()).toHaveLength(1);
      await shoot(session, 'waiting');
      await session.run(`await window.__KORVANE__.invoke('cancel_conversion', {}).catch(() => {}); await window.__batch.catch(() => {});`);
    } finally {
      await session.close();
    }

    // The server is gone: the start-up check keeps quiet, a check on request says so.
    await stopServer();
    const offline = await openWindow();
    try {
      await new Promise((r) => setTimeout(r, 1500));
      expect(await banner(offline)).toBe('');
      expect(await text(offline)).not.toContain("Couldn't check for updates");
      expect(await text(offline)).not.toContain("Couldn't check which file to open");
      await checkOnRequest(offline);
      await waitForText(
        offline,
        "Couldn't check for updates — korvane.ravelostudio.com can't be reached right now. Check your internet connection and try again.",
        "document.querySelector('.settings-dialog')",
      );
      await shoot(offline, 'unreachable');
    } finally {
      await offline.close();
    }
  });
});
