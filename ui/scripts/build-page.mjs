#!/usr/bin/env node
// Builds the page into OUT: Vite's output (index.html, assets/index-*.js, assets/index-*.css,
// assets/window-*.js, icon.png) and the two Comic Neue TrueType files made from Debian's
// fonts. With --test-page it builds ui/test-page/ instead (test-only; never embedded).
//
//   node scripts/build-page.mjs --out DIR [--test-page]
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const ui = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const outAt = args.indexOf('--out');
if (outAt < 0 || !args[outAt + 1]) {
  console.error('usage: build-page.mjs --out DIR [--test-page]');
  process.exit(2);
}
const out = resolve(args[outAt + 1]);
const testPage = args.includes('--test-page');

// The public folder of the build: the committed icon and the fonts made from Debian's.
const staging = mkdtempSync(join(tmpdir(), 'korvane-page-'));
try {
  cpSync(join(ui, 'public'), staging, { recursive: true });
  execFileSync('/usr/bin/python3', [join(ui, 'scripts', 'make-fonts.py'), join(staging, 'fonts')], { stdio: 'inherit' });
  await build({
    configFile: join(ui, 'vite.config.ts'),
    root: testPage ? join(ui, 'test-page') : ui,
    publicDir: staging,
    logLevel: 'warn',
    build: { outDir: out, emptyOutDir: true },
  });
} finally {
  rmSync(staging, { recursive: true, force: true });
}

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : [relative(out, path)];
  });
}

const files = listFiles(out).sort();
const expected = [
  /^assets\/index-[\w-]+\.css$/,
  /^assets\/index-[\w-]+\.js$/,
  /^assets\/window-[\w-]+\.js$/,
  /^fonts\/comic-neue-400\.ttf$/,
  /^fonts\/comic-neue-700\.ttf$/,
  /^icon\.png$/,
  /^index\.html$/,
];
if (!testPage) {
  const ok = files.length === expected.length && expected.every((re) => files.some((f) => re.test(f)));
  if (!ok) {
    console.error(`build-page: expected the seven page files, got:\n  ${files.join('\n  ')}`);
    process.exit(1);
  }
}
