// Web assets from the page: the 31 pictures, favicon.ico, the manifest, the tile file and the
// snippet; again beside them with "Keep both"; a damaged source; and the refusal while a
// batch of another screen is in flight.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { unfocus } from '../browser/harness';
import { WEB_CATALOGUE } from '../../src/views/assets/catalogue';
import {
  chooseGeneratorInputs,
  copyExample,
  copyFixture,
  endJourney,
  filesIn,
  folder,
  goTo,
  identify,
  original,
  python,
  shoot,
  startJourney,
  type Journey,
} from './support';

let j: Journey;
let web: Locator;
let badge: string;

beforeAll(async () => {
  j = await startJourney();
  badge = original(j, copyExample('badge.png', folder(j, 'src')));
  web = await goTo(j.page, 'WEB ASSETS');
});
afterAll(() => endJourney(j));

const SITE_FILES = ['browserconfig.xml', 'favicon.ico', 'site.webmanifest'];

const choose = (picture: string, out: string) => chooseGeneratorInputs(j, web, picture, out);

// Runs and waits for the report line that only this run can show, then for the site files.
// Pressed through the page itself, an unfocused window stays unfocused.
async function generate(reportLine: string, { keepFocus = true } = {}) {
  const button = web.getByRole('button', { name: 'Generate All Assets' });
  if (keepFocus) await button.click();
  else await button.evaluate((b) => (b as HTMLButtonElement).click());
  await web.getByText(reportLine).waitFor({ timeout: 60000 });
  await web.getByText('Writing favicon.ico and the site files…').waitFor({ state: 'detached', timeout: 30000 });
  await web.getByRole('button', { name: 'Generate All Assets' }).and(j.page.locator(':enabled')).waitFor();
}

async function resetIfOffered() {
  const reset = web.getByRole('button', { name: 'Reset' });
  if (await reset.count()) await reset.click();
}

const tiles = (path: string) =>
  python(
    'import sys, xml.etree.ElementTree as E; t = E.parse(sys.argv[1]).getroot().find("msapplication/tile"); print(" ".join(c.tag + "=" + c.get("src", c.text or "") for c in t))',
    path,
  ).trim();

const manifestIcons = (path: string) =>
  JSON.parse(python('import sys, json; print(json.dumps(json.load(open(sys.argv[1]))["icons"]))', path));

describe('web assets', () => {
  it('writes the 31 pictures and the site files into an empty folder, and copies the snippet', async () => {
    const out = folder(j, 'site');
    await choose(badge, out);
    await web.getByRole('textbox', { name: /Site name/ }).fill('Badge Works Online');
    await generate('31 files generated successfully');
    await web.getByLabel('Site files').waitFor();
    const files = filesIn(out);
    expect(files).toEqual([...WEB_CATALOGUE.map((r) => `${r.name}.${r.format}`), ...SITE_FILES].sort());
    for (const row of WEB_CATALOGUE) {
      expect(identify(join(out, `${row.name}.${row.format}`))).toEqual([
        { format: row.format === 'png' ? 'PNG' : 'JPEG', width: row.width, height: row.height },
      ]);
    }
    // An icon file (type 1) of three entries, each a picture of its size.
    const ico = join(out, 'favicon.ico');
    expect(
      python(
        'import sys, struct; d = open(sys.argv[1], "rb").read(); r, t, n = struct.unpack("<HHH", d[:6]); print(r, t, n, *[d[6 + 16 * i] for i in range(n)])',
        ico,
      ).trim(),
    ).toBe('0 1 3 16 32 48');
    expect(identify(ico).map((e) => [e.width, e.height])).toEqual([
      [16, 16],
      [32, 32],
      [48, 48],
    ]);
    expect(manifestIcons(join(out, 'site.webmanifest'))).toEqual([
      { src: 'android-chrome-192x192.png', sizes: '192x192', type: 'image/png' },
      { src: 'android-chrome-384x384.png', sizes: '384x384', type: 'image/png' },
      { src: 'android-chrome-512x512.png', sizes: '512x512', type: 'image/png' },
    ]);
    expect(JSON.parse(readFileSync(join(out, 'site.webmanifest'), 'utf8'))).toMatchObject({
      name: 'Badge Works Online',
      short_name: 'Badge Works',
    });
    expect(tiles(join(out, 'browserconfig.xml'))).toBe(
      'square70x70logo=mstile-70x70.png square150x150logo=mstile-150x150.png wide310x150logo=mstile-310x150.png square310x310logo=mstile-310x310.png TileColor=#ffffff',
    );

    const snippet = web.getByLabel("HTML to paste into your page's head");
    const shown = await snippet.textContent();
    expect(shown).toContain('<link rel="icon" href="/favicon.ico" sizes="any">');
    expect(shown).toContain('<meta property="og:image" content="https://example.com/og-image.jpg">');
    await web.getByRole('button', { name: 'Copy' }).click();
    await web.getByRole('button', { name: 'Copied' }).waitFor();
    expect(await j.page.evaluate(() => navigator.clipboard.readText())).toBe(shown);
    await shoot(j.page, 'webassets-done');
  });

  it('writes numbered names beside them with "Keep both"', async () => {
    const out = folder(j, 'site');
    await web.getByRole('combobox', { name: /If a file already exists/ }).selectOption('rename');
    await generate('31 files were saved under a new name because that name was already taken in the folder:');
    await web.getByText('favicon-16x16 → favicon-16x16-1.png').waitFor();
    await web.getByText('Nothing was overwritten. Choose “Replace” above, or an empty folder, to get the standard names.').waitFor();
    const files = filesIn(out);
    expect(files).toHaveLength(2 * (31 + 3));
    expect(files).toContain('favicon-16x16-1.png');
    expect(files).toContain('og-image-1.jpg');
    expect(manifestIcons(join(out, 'site-1.webmanifest')).map((i: { src: string }) => i.src)).toEqual([
      'android-chrome-192x192-1.png',
      'android-chrome-384x384-1.png',
      'android-chrome-512x512-1.png',
    ]);
    await web.getByText('(saved as site-1.webmanifest)', { exact: false }).waitFor();
    const shown = await web.getByLabel("HTML to paste into your page's head").textContent();
    expect(shown).toContain('<link rel="manifest" href="/site.webmanifest">');
    expect(shown).toContain('href="/favicon-32x32-1.png"');
    await shoot(j.page, 'webassets-keep-both');
  });

  it('announces no success for a damaged source and writes no site files', async () => {
    await resetIfOffered();
    const out = folder(j, 'damaged');
    const garbage = copyFixture('decode/garbage.jpg', folder(j, 'src'), 'garbage.jpg');
    await web.getByRole('combobox', { name: /If a file already exists/ }).selectOption('overwrite');
    await choose(garbage, out);
    const other = await unfocus(j.opened);
    await generate('31 files could not be generated:', { keepFocus: false });
    await j.page.bringToFront();
    await other.close();
    expect(await web.getByLabel('Site files').count()).toBe(0);
    expect(filesIn(out)).toEqual([]);
    await expect
      .poll(async () => (await j.host.log()).filter((e) => e.name === 'notification|notify').map((e) => e.args.title))
      .toContain("Assets couldn't be generated");
    expect((await j.host.log()).filter((e) => e.name === 'notification|notify').map((e) => e.args.title)).not.toContain(
      'Assets generated',
    );
    await shoot(j.page, 'webassets-damaged');
  });

  it('refuses, alone, while a batch of another screen is in flight', async () => {
    // A macro run on a folder, paused at once, keeps a batch in flight.
    const macros = await goTo(j.page, 'MACROS');
    const many = folder(j, 'many');
    for (let i = 0; i < 96; i++) copyExample('sunset-field.jpg', many, `p${i}.jpg`);
    await j.host.queueDialogAnswers(many);
    await macros.getByRole('button', { name: 'Run Web 1920 on a folder' }).click();
    const panel = macros.locator('.run-progress');
    await panel.getByRole('button', { name: 'Pause' }).click();
    await panel.getByText(/Paused at/).waitFor({ timeout: 30000 });

    await goTo(j.page, 'WEB ASSETS');
    await resetIfOffered();
    const out = folder(j, 'refused');
    await choose(badge, out);
    await web.getByRole('button', { name: 'Generate All Assets' }).click();
    const refusal = web.getByText('Another conversion is running in a different screen. Generate the assets when it has finished.');
    await refusal.waitFor();
    expect(await refusal.evaluate((el) => el.getAttribute('role'))).toBe('alert');
    expect(await web.getByLabel('Run report').count()).toBe(0);
    expect(filesIn(out)).toEqual([]);
    await shoot(j.page, 'webassets-refused');

    await goTo(j.page, 'MACROS');
    await panel.getByRole('button', { name: 'Cancel the running macro' }).click();
    await panel.waitFor({ state: 'detached', timeout: 60000 });
    expect(j.opened.violations).toEqual([]);
  });
});
