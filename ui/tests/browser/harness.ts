// Starts the development host and Debian's Chromium for the browser tests: HOME and every
// XDG folder in a fresh temporary folder, the host's URL read from its first output line,
// and every content-security-policy violation of the page collected.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { homeEnvironment } from '../support/tempHome';

export const DEVHOST = process.env.KORVANE_DEVHOST ?? '';
export const PAGE_DIR = process.env.KORVANE_PAGE_DIR ?? '';
export const TEST_PAGE_DIR = process.env.KORVANE_TEST_PAGE_DIR ?? '';
export const FIXTURES = process.env.KORVANE_FIXTURE_DIR ?? '';
const CHROMIUM = process.env.KORVANE_CHROMIUM ?? '/usr/bin/chromium';

export interface HostOptions {
  // A built page folder to serve instead of the embedded table.
  assets?: string;
  open?: string[];
  // Reuse the folders of an earlier host (a restart keeps the settings and storage).
  home?: string;
}

export interface LogEntry {
  kind: 'command' | 'host';
  name: string;
  args: Record<string, unknown>;
  started: number;
  ended: number | null;
  ok?: boolean;
}

export class Devhost {
  private constructor(
    readonly process: ChildProcess,
    readonly url: string,
    readonly home: string,
    private readonly ownsHome: boolean,
  ) {}

  static async start(options: HostOptions = {}): Promise<Devhost> {
    if (!DEVHOST) throw new Error('KORVANE_DEVHOST names no development host');
    const home = options.home ?? mkdtempSync(join(tmpdir(), 'korvane-browser-'));
    const env = homeEnvironment(home);
    const args = [...(options.assets ? ['--assets', options.assets] : [])];
    for (const path of options.open ?? []) args.push('--open', path);
    const child = spawn(DEVHOST, args, { env, stdio: ['ignore', 'pipe', 'inherit'] });
    const url = await new Promise<string>((resolve, reject) => {
      const lines = createInterface({ input: child.stdout! });
      const timer = setTimeout(() => reject(new Error('the development host printed no address')), 15000);
      lines.once('line', (line) => {
        clearTimeout(timer);
        resolve(line.trim());
      });
      child.once('exit', (code) => reject(new Error(`the development host ended with ${code}`)));
    });
    return new Devhost(child, url, home, options.home === undefined);
  }

  get origin() {
    return new URL(this.url).origin;
  }

  get token() {
    return new URL(this.url).searchParams.get('k') ?? '';
  }

  get cookie() {
    return `korvane_devhost=${this.token}`;
  }

  // One request to the host as the page would make it, with headers overridden at will.
  raw(method: string, path: string, body?: unknown, headers: Record<string, string | null> = {}) {
    const url = new URL(path, this.origin);
    const all: Record<string, string> = { cookie: this.cookie, origin: this.origin, host: url.host };
    for (const [k, v] of Object.entries(headers)) {
      if (v === null) delete all[k];
      else all[k] = v;
    }
    const text = body === undefined ? undefined : JSON.stringify(body);
    if (text !== undefined) all['content-type'] = 'application/json';
    return new Promise<{ status: number; headers: Record<string, unknown>; body: string }>((resolve, reject) => {
      const req = request(
        { host: url.hostname, port: url.port, path: url.pathname + url.search, method, headers: all, setHost: false },
        (res) => {
          let data = '';
          res.setEncoding('utf8');
          res.on('data', (c) => (data += c));
          res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: data }));
        },
      );
      req.on('error', reject);
      if (text !== undefined) req.write(text);
      req.end();
    });
  }

  private async json(method: string, path: string, body?: unknown) {
    const res = await this.raw(method, path, body);
    if (res.status !== 200) throw new Error(`${method} ${path}: ${res.status} ${res.body}`);
    return res.body ? JSON.parse(res.body) : null;
  }

  // Answers for the next open or save dialogs, in order: a path, a list of paths, or null.
  queueDialogAnswers(...answers: unknown[]) {
    return this.json('POST', '/devhost/dialog', answers);
  }

  emit(event: string, payload: unknown) {
    return this.json('POST', '/devhost/emit', { event, payload });
  }

  setNotificationPermission(granted: boolean) {
    return this.json('POST', '/devhost/permission', { granted });
  }

  log(): Promise<LogEntry[]> {
    return this.json('GET', '/devhost/log');
  }

  async stop() {
    if (this.process.exitCode === null) {
      const ended = new Promise((r) => this.process.once('exit', r));
      this.process.kill('SIGTERM');
      await ended;
    }
  }

  async dispose() {
    await this.stop();
    if (this.ownsHome) rmSync(this.home, { recursive: true, force: true });
  }
}

// The most calls of one command that ran at the same time.
export function mostAtOnce(log: LogEntry[], name: string): number {
  const edges: [number, number][] = [];
  for (const e of log) {
    if (e.name !== name) continue;
    edges.push([e.started, 1], [e.ended ?? Number.MAX_SAFE_INTEGER, -1]);
  }
  edges.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  let now = 0;
  let most = 0;
  for (const [, step] of edges) most = Math.max(most, (now += step));
  return most;
}

// Playwright gives every launch a fresh profile folder of its own (--user-data-dir).
export async function launchChromium(): Promise<Browser> {
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return browser;
}

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  // Every content-security-policy violation the page reported.
  violations: string[];
  errors: string[];
}

export async function openPage(
  browser: Browser,
  _host: Devhost,
  options: { colorScheme?: 'light' | 'dark'; context?: BrowserContext } = {},
): Promise<OpenedPage> {
  const context = options.context ?? (await browser.newContext({ colorScheme: options.colorScheme ?? 'light' }));
  const page = await context.newPage();
  const violations: string[] = [];
  const errors: string[] = [];
  await page.exposeFunction('__reportViolation', (text: string) => violations.push(text));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      (window as unknown as { __reportViolation(t: string): void }).__reportViolation(
        `${e.violatedDirective} ${e.blockedURI} ${e.sourceFile}:${e.lineNumber}`,
      );
    });
  });
  page.on('console', (msg) => {
    if (/Content Security Policy/i.test(msg.text())) violations.push(msg.text());
    if (msg.type() === 'error') errors.push(msg.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  return { context, page, violations, errors };
}

// Loads the host's page with its token (which sets the cookie).
export async function load(opened: OpenedPage, host: Devhost, path = '/') {
  const url = new URL(path, host.url);
  url.searchParams.set('k', host.token);
  await opened.page.goto(url.toString(), { waitUntil: 'load' });
}


// Takes the input focus away from the page, as when the user works in another window:
// headless Chromium otherwise counts every page as focused.
export async function unfocus(opened: OpenedPage): Promise<Page> {
  const cdp = await opened.context.newCDPSession(opened.page);
  await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  const other = await opened.context.newPage();
  await other.bringToFront();
  return other;
}
