// What the converting journeys add to the shared journey support: files dropped on the
// window, a look for temporaries left behind, and folders on a disk file system for the Trash.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { filesIn, type Journey } from './support';

// The framework's drag events, as the window sends them for files dropped on it.
export async function dropFiles(j: Journey, paths: string[]) {
  await j.host.emit('drag-enter', { paths, position: { x: 10, y: 10 } });
  await j.host.emit('drag-drop', { paths, position: { x: 10, y: 10 } });
}

// Files the atomic writers leave while they work: ".korvn-…tmp" and "….korvn-tmp-…".
export function temporariesIn(root: string): string[] {
  return filesIn(root)
    .filter((file) => /^\.korvn-.*\.tmp$|\.korvn-tmp-/.test(basename(file)))
    .map((file) => join(root, file));
}

// A home folder on the build tree's disk: the freedesktop Trash needs a real file system,
// and the temporary folder may be a tmpfs.
export function diskHome(): { path: string; remove(): void } {
  const shots = process.env.KORVANE_SCREENSHOT_DIR;
  const root = shots ? resolve(dirname(shots), 'journey-homes') : tmpdir();
  mkdirSync(root, { recursive: true });
  const path = mkdtempSync(join(root, 'home-'));
  return { path, remove: () => rmSync(path, { recursive: true, force: true }) };
}

// The tags exiftool reads from a file, by their short names.
export function exifTags(path: string): Record<string, unknown> {
  return JSON.parse(execFileSync('exiftool', ['-j', '-s', path], { encoding: 'utf8' }))[0];
}

// What avifdec says of an AVIF file: its resolution and bit depth.
export function avifInfo(path: string): { width: number; height: number; depth: number } {
  const text = execFileSync('avifdec', ['--info', path], { encoding: 'utf8' });
  const size = /Resolution\s*:\s*(\d+)x(\d+)/.exec(text);
  const depth = /Bit Depth\s*:\s*(\d+)/.exec(text);
  if (!size || !depth) throw new Error(`avifdec --info said: ${text}`);
  return { width: Number(size[1]), height: Number(size[2]), depth: Number(depth[1]) };
}
