// Compact mode in the real window: Korvane under a virtual display with a window manager
// (openbox, which carries out maximising), driven by WebKitWebDriver. The window shrinks to
// 420 × 620 and returns to its size, or to maximised, and is compact again after a restart.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { homeEnvironment, removeHome } from '../support/tempHome';
import { shootDisplay } from './display';
import { WebDriver, type Session } from './webdriver';

const APP = process.env.KORVANE_APP ?? '';

let home: string;
let driver: WebDriver;
let manager: ChildProcess | null = null;

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'korvane-compact-'));
  const env = homeEnvironment(home, { WEBKIT_DISABLE_DMABUF_RENDERER: '1' });
  const ready = join(home, 'manager-ready');
  manager = spawn('openbox', ['--sm-disable', '--startup', `touch ${ready}`], { env, stdio: 'ignore' });
  for (let i = 0; i < 400 && !existsSync(ready); i++) await new Promise((r) => setTimeout(r, 50));
  // Without the manager nothing maximises: a failure here, not later in the journey.
  if (!existsSync(ready)) throw new Error('openbox did not start');
  driver = await WebDriver.start(env);
});

afterAll(async () => {
  await driver?.stop();
  if (manager && manager.exitCode === null && manager.signalCode === null) {
    const ended = new Promise((r) => manager!.once('exit', r));
    manager.kill('SIGTERM');
    await ended;
  }
  if (home) await removeHome(home);
});

async function openWindow(): Promise<Session> {
  const session = await driver.newSession(APP, ['--automation']);
  await session.waitFor("document.readyState === 'complete' && document.querySelector('header.app-header')");
  return session;
}

const call = (session: Session, command: string, args: Record<string, unknown> = {}) =>
  session.run(`return window.__KORVANE__.invoke(arguments[0], arguments[1]);`, command, args);
const size = (session: Session) => call(session, 'plugin:window|inner_size') as Promise<{ width: number; height: number }>;
const maximized = (session: Session) => call(session, 'plugin:window|is_maximized') as Promise<boolean>;

// The window at that size, and the page laid out at it: the page learns of a resize after
// the window does, and compact mode remembers the size the page last saw.
async function waitForSize(session: Session, width: number, height: number) {
  const pageAt = () => session.run<boolean>(`return window.innerWidth === ${width} && window.innerHeight === ${height};`);
  for (let i = 0; i < 100; i++) {
    const now = await size(session);
    if (now.width === width && now.height === height && (await pageAt())) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  expect(await size(session)).toEqual({ width, height });
  expect(await pageAt()).toBe(true);
}

async function press(session: Session, label: string) {
  await session.run(`document.querySelector(arguments[0]).click();`, `button[aria-label="${label}"]`);
}
const ENTER = 'Compact mode — shrink to a small window with just the converter';
const LEAVE = 'Leave compact mode and show the full window';

describe('compact mode in the window', () => {
  it('shrinks to 420 × 620 and returns to 1600 × 1000, or to maximised, and stays compact across a restart', async () => {
    const session = await openWindow();
    try {
      await call(session, 'plugin:window|set_size', { width: 1600, height: 1000 });
      await waitForSize(session, 1600, 1000);
      await press(session, ENTER);
      await waitForSize(session, 420, 620);
      await session.waitFor("document.querySelector('main[aria-label=\"Compact converter\"]')");
      shootDisplay('compact-window');
      await press(session, LEAVE);
      await waitForSize(session, 1600, 1000);

      await call(session, 'plugin:window|maximize');
      for (let i = 0; i < 50 && !(await maximized(session)); i++) await new Promise((r) => setTimeout(r, 100));
      expect(await maximized(session)).toBe(true);
      await press(session, ENTER);
      await waitForSize(session, 420, 620);
      expect(await maximized(session)).toBe(false);
      await press(session, LEAVE);
      for (let i = 0; i < 50 && !(await maximized(session)); i++) await new Promise((r) => setTimeout(r, 100));
      expect(await maximized(session)).toBe(true);

      await call(session, 'plugin:window|unmaximize');
      for (let i = 0; i < 50 && (await maximized(session)); i++) await new Promise((r) => setTimeout(r, 100));
      await call(session, 'plugin:window|set_size', { width: 1600, height: 1000 });
      await waitForSize(session, 1600, 1000);
      await press(session, ENTER);
      await waitForSize(session, 420, 620);
    } finally {
      await session.close();
    }

    const again = await openWindow();
    try {
      await again.waitFor("document.querySelector('main[aria-label=\"Compact converter\"]')");
      await waitForSize(again, 420, 620);
      await press(again, LEAVE);
      await waitForSize(again, 1600, 1000);
    } finally {
      await again.close();
    }
  });
});
