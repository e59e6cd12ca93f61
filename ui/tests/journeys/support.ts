// What the journeys share: the built page on the development host in Debian's Chromium with a
// temporary HOME, copies of example and fixture pictures, screenshots in both themes under
// the build folder, and checks of the files on disk with Debian's own tools.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import { Devhost, FIXTURES, launchChromium, load, openPage, PAGE_DIR, type OpenedPage } from '../browser/harness';

export const EXAMPLES = process.env.KORVANE_EXAMPLES_DIR ?? join(dirname(fileURLToPath(import.meta.url)), '../../../examples');
const SHOTS = process.env.KORVANE_SCREENSHOT_DIR ?? '';

export interface Journey {
  host: Devhost;
  browser: Browser;
  opened: OpenedPage;
  page: Page;
  // The pictures the journey must leave as it found them, with their digests.
  originals: Map<string, string>;
}

export async function startJourney(options: { browser?: Browser; home?: string } = {}): Promise<Journey> {
  const [browser, host] = await Promise.all([
    options.browser ?? launchChromium(),
    Devhost.start({ assets: PAGE_DIR || undefined, home: options.home }),
  ]);
  const opened = await openPage(browser, host);
  await opened.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: host.origin });
  await opened.page.setViewportSize({ width: 1400, height: 900 });
  opened.page.setDefaultTimeout(15000);
  await load(opened, host);
  await opened.page.waitForSelector('nav[aria-label="Main"]');
  return { host, browser, opened, page: opened.page, originals: new Map() };
}

// Opens the page again on the same host, as a reload does.
export async function reload(j: Journey) {
  await load(j.opened, j.host);
  await j.page.waitForSelector('nav[aria-label="Main"]');
}

// The section of the view on screen.
export const view = (page: Page, label: string) => page.locator(`section[data-view][aria-label="${label}"]`);

// Opens a view from the main navigation and gives its section.
export async function goTo(page: Page, label: string): Promise<Locator> {
  await page.click(`nav[aria-label="Main"] button:has-text("${label}")`);
  await page.waitForSelector(`section[data-view][aria-label="${label}"]:not([hidden])`);
  return view(page, label);
}

// Both themes, as the system would switch them; the page follows the system's scheme.
export async function shoot(page: Page, name: string) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await page.mouse.move(0, 0);
  for (const scheme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, scheme === 'dark');
    // Transitions end at once, so the colours shown are those of the theme, not a blend.
    await page.screenshot({ path: join(SHOTS, `${name}-${scheme}.png`), animations: 'disabled' });
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

export function folder(j: Journey, ...parts: string[]): string {
  const path = join(j.host.home, 'Pictures', ...parts);
  mkdirSync(path, { recursive: true });
  return path;
}

export function copyExample(name: string, into: string, as = name): string {
  const path = join(into, as);
  copyFileSync(join(EXAMPLES, name), path);
  return path;
}

export function copyFixture(name: string, into: string, as = name): string {
  const path = join(into, as);
  copyFileSync(join(FIXTURES, name), path);
  return path;
}

export function digest(path: string): string {
  return createHash('sha256').update(readFileSync(path)).digest('hex');
}

// Marks a picture the journey must not change; endJourney compares it with this digest.
export function original(j: Journey, path: string): string {
  j.originals.set(path, digest(path));
  return path;
}

// Every file below a folder, relative, sorted.
export function filesIn(root: string): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else out.push(relative(root, path));
    }
  };
  walk(root);
  return out.sort();
}

// One line per picture (an ICO has one per entry): format, width and height.
export function identify(path: string): { format: string; width: number; height: number }[] {
  const text = execFileSync('identify-im6.q16', ['-format', '%m %w %h\n', path], { encoding: 'utf8' });
  return text
    .trim()
    .split('\n')
    .map((line) => {
      const [format, width, height] = line.split(' ');
      return { format, width: Number(width), height: Number(height) };
    });
}

export function webpinfoOk(path: string): boolean {
  try {
    execFileSync('webpinfo', ['-quiet', path], { stdio: 'pipe' });
    return true;
  } catch {
    return false;
  }
}

// Debian's python3 reads the site files: JSON that parses, XML that is well formed.
export function python(script: string, ...args: string[]): string {
  return execFileSync('/usr/bin/python3', ['-c', script, ...args], { encoding: 'utf8' });
}

export function settingsJson(j: Journey): Record<string, unknown> {
  return JSON.parse(readFileSync(join(j.host.home, '.config', 'Korvane', 'settings.json'), 'utf8'));
}

export function mtime(path: string): number {
  return statSync(path).mtimeMs;
}

// Sets a range input as a user drags it.
export async function setRange(page: Page, selector: string, value: number) {
  await slide(page.locator(selector), value);
}

export async function slide(slider: Locator, value: number) {
  await slider.evaluate((el, v) => {
    const input = el as HTMLInputElement;
    input.value = String(v);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
}

export async function endJourney(j: Journey | undefined, ownsBrowser = true) {
  if (!j) return;
  try {
    for (const [path, sum] of j.originals) expect(digest(path), path).toBe(sum);
  } finally {
    await j.opened.context.close().catch(() => {});
    if (ownsBrowser) await j.browser.close().catch(() => {});
    await j.host.dispose();
  }
}

// The source picture and the output folder of a generator screen, through its dialogs.
export async function chooseGeneratorInputs(j: Journey, screen: Locator, picture: string, out: string) {
  await j.host.queueDialogAnswers(picture, out);
  await screen.getByRole('button', { name: /^(Select Source Image|Source: Selected)$/ }).click();
  await screen.getByRole('button', { name: /^(Select Output Folder|Output: Selected)$/ }).click();
  await screen.getByText(out, { exact: true }).waitFor();
}
