// A small W3C WebDriver client for WebKitWebDriver, which starts the real Korvane window.
import { spawn, type ChildProcess } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const port = (server.address() as { port: number }).port;
      server.close(() => resolve(port));
    });
  });
}

// The processes whose parent is `parent`.
function childrenOf(parent: number): number[] {
  return readdirSync('/proc')
    .filter((pid) => /^\d+$/.test(pid))
    .filter((pid) => {
      try {
        // pid (comm) state ppid ...: the name may hold spaces, so read after its last ')'.
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === parent;
      } catch {
        return false;
      }
    })
    .map(Number);
}

const alive = (pid: number) => {
  try {
    return !/^\S+ \(.*\) [ZX] /s.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
};

export class WebDriver {
  output = '';

  private constructor(
    private readonly process: ChildProcess,
    private readonly base: string,
  ) {
    process.stdout?.on('data', (chunk) => (this.output += chunk));
    process.stderr?.on('data', (chunk) => (this.output += chunk));
  }

  static async start(env: NodeJS.ProcessEnv): Promise<WebDriver> {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const driver = new WebDriver(child, `http://127.0.0.1:${port}`);
    for (let i = 0; i < 100; i++) {
      try {
        const res = await fetch(`${driver.base}/status`);
        if (res.ok) return driver;
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    child.kill();
    throw new Error('WebKitWebDriver did not start');
  }

  async command(method: string, path: string, body?: unknown) {
    const res = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = (await res.json()) as { value: unknown };
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`);
    return reply.value;
  }

  async newSession(binary: string, args: string[]): Promise<Session> {
    const before = new Set(childrenOf(this.process.pid!));
    const value = (await this.command('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    })) as { sessionId: string };
    const program = childrenOf(this.process.pid!).filter((pid) => !before.has(pid));
    return new Session(this, value.sessionId, program);
  }

  async stop() {
    if (this.process.exitCode === null) {
      const ended = new Promise((r) => this.process.once('exit', r));
      this.process.kill('SIGTERM');
      await ended;
    }
  }
}

export class Session {
  constructor(
    private readonly driver: WebDriver,
    readonly id: string,
    private readonly program: number[],
  ) {}

  url() {
    return this.driver.command('GET', `/session/${this.id}/url`) as Promise<string>;
  }

  // Runs `body` as an async function in the page; its resolved value comes back.
  run<T = unknown>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ ok: v }), (e) => done({ err: String(e && e.message ? e.message : e) }));`;
    return (
      this.driver.command('POST', `/session/${this.id}/execute/async`, { script, args }) as Promise<{ ok?: T; err?: string }>
    ).then((r) => {
      if (r && 'err' in r && r.err !== undefined) throw new Error(r.err);
      return r.ok as T;
    });
  }

  async waitFor(condition: string, timeoutMs = 15000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      if (await this.run<boolean>(`return !!(${condition});`)) return;
      if (Date.now() > until) throw new Error(`timed out waiting for ${condition}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // Ends the session; the driver then ends the program. The window cannot be closed as a
  // browser tab, which the driver reports as "no such window" after ending it anyway. Returns
  // once the program has ended: a restart that follows must not meet the old instance, and
  // the driver now and then leaves it running after that reply, so it is ended here as the
  // driver ends it (SIGKILL) when it is still there after a few seconds.
  async close() {
    await this.driver.command('DELETE', `/session/${this.id}`).catch((e: Error) => {
      if (!/no such window/.test(e.message)) throw e;
    });
    const until = Date.now() + 5000;
    while (this.program.some(alive) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
    for (const pid of this.program.filter(alive)) process.kill(pid, 'SIGKILL');
  }
}
