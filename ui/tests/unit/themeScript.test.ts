// The inline theme script of the page as built (KORVANE_PAGE_DIR), else as written.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { JSDOM } from 'jsdom';
import { describe, expect, it } from 'vitest';

const pageDir = process.env.KORVANE_PAGE_DIR ?? join(__dirname, '..', '..');
const html = readFileSync(join(pageDir, 'index.html'), 'utf8');
// Only the inline script runs here; the application script is not loaded.
const shell = html.replace(/<script type="module"[^>]*><\/script>/g, '');

function firstPaint(stored: string | null, systemDark: boolean | 'none' | 'throws') {
  const dom = new JSDOM(shell, {
    url: 'http://127.0.0.1/',
    runScripts: 'dangerously',
    beforeParse(window) {
      if (stored !== null) window.localStorage.setItem('korvane-ui', stored);
      if (systemDark === 'none') (window as unknown as { matchMedia?: unknown }).matchMedia = undefined;
      else if (systemDark === 'throws') {
        window.matchMedia = () => {
          throw new Error('no');
        };
      } else window.matchMedia = ((q: string) => ({ matches: systemDark && q.includes('dark') })) as never;
    },
  });
  return dom.window.document.documentElement.className;
}

describe('the pre-paint theme script', () => {
  it.each([
    ['{"state":{"theme":"dark"},"version":0}', false, 'dark'],
    ['{"state":{"theme":"light"},"version":0}', true, 'light'],
    ['{"state":{"theme":"system"},"version":0}', true, 'dark'],
    ['{"state":{"theme":"sepia"},"version":0}', true, 'dark'],
    ['{"state":{"theme":"sepia"},"version":0}', false, 'light'],
    [null, true, 'dark'],
    ['not json', true, 'dark'],
    ['[1,2]', false, 'light'],
    ['{"state":"dark"}', false, 'light'],
    [null, 'none', 'light'],
    [null, 'throws', 'light'],
  ] as const)('%s with a dark system %s paints %s', (stored, systemDark, painted) => {
    expect(firstPaint(stored, systemDark)).toBe(painted);
  });

  it('is shaped as the shell: nonced style, theme script, module script, then the stylesheet', () => {
    const order = [...html.matchAll(/<(style|script|link)\b[^>]*>/g)].map((m) => m[0]);
    expect(order[0]).toMatch(/^<style nonce="[^"]+">/);
    expect(order[1]).toBe('<script>');
    expect(order[2]).toMatch(/^<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js"|^<script type="module" src="\/src\/main\.tsx"/);
    if (process.env.KORVANE_PAGE_DIR) expect(order[3]).toMatch(/^<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]+\.css">/);
    expect(html).toContain('<html lang="en">');
    expect(html).toContain('<title>Korvane</title>');
    expect(html).toContain('<div id="root"></div>');
  });
});
