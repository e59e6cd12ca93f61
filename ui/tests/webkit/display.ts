// Pictures of the virtual display the window tests run on, taken by ImageMagick's import
// (WebDriver's own screenshot can wait forever for a frame of the application's window).
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

export const SHOTS = process.env.KORVANE_SCREENSHOT_DIR ?? '';

export function shootDisplay(name: string) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  execFileSync('import-im6.q16', ['-window', 'root', join(SHOTS, `${name}.png`)], { stdio: 'ignore', timeout: 15000 });
}
