// HOME and every XDG folder of a program under test, inside one temporary folder.
import { mkdirSync } from 'node:fs';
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
