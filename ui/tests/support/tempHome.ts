// HOME and every XDG folder of a program under test, inside one temporary folder.
import { mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

const XDG = [
  ['XDG_CONFIG_HOME', '.config'],
  ['XDG_DATA_HOME', '.local/share'],
  ['XDG_STATE_HOME', '.local/state'],
  ['XDG_CACHE_HOME', '.cache'],
  ['XDG_RUNTIME_DIR', 'run'],
  ['TMPDIR', 'tmp'],
] as const;

export function homeEnvironment(home: string, extra: NodeJS.ProcessEnv = {}): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = { ...process.env, ...extra, HOME: home };
  for (const [name, folder] of XDG) {
    mkdirSync(join(home, folder), { recursive: true, mode: 0o700 });
    env[name] = join(home, folder);
  }
  return env;
}

// The processes started with this HOME (the program, its web processes, a window manager).
function processesOf(home: string): string[] {
  const marker = Buffer.from(`HOME=${home}\0`);
  return readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      const environ = readFileSync(`/proc/${pid}/environ`);
      const at = environ.indexOf(marker);
      return at === 0 || (at > 0 && environ[at - 1] === 0);
    } catch {
      return false; // gone already, or not ours to read
    }
  });
}

// Removes the folder once every process that lived in it has ended: a closing window still
// writes its state and its web processes' storage for a moment after the driver lets go.
export async function removeHome(home: string, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  while (processesOf(home).length > 0 && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
  const left = processesOf(home);
  rmSync(home, { recursive: true, force: true });
  if (left.length > 0) {
    const named = left.map((pid) => {
      try {
        return `${pid} ${readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0]}`;
      } catch {
        return pid;
      }
    });
    throw new Error(`still running in ${home}: ${named.join(', ')}`);
  }
}
