// Social media sets from the page: one platform, the PNG rows of another, and a cancel in
// the middle of a run.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SOCIAL_CATALOGUE } from '../../src/views/social/catalogue';
import {
  chooseGeneratorInputs,
  copyExample,
  endJourney,
  filesIn,
  folder,
  goTo,
  identify,
  original,
  shoot,
  startJourney,
  type Journey,
} from './support';

let j: Journey;
let social: Locator;
let source: string;

beforeAll(async () => {
  j = await startJourney();
  source = original(j, copyExample('sunset-field.jpg', folder(j, 'src')));
  social = await goTo(j.page, 'SOCIAL MEDIA');
});
afterAll(() => endJourney(j));

async function only(...platforms: string[]) {
  await social.getByRole('button', { name: 'Deselect All' }).click();
  for (const p of platforms) await social.getByRole('button', { name: p, exact: true }).click();
}

const choose = (out: string, picture = source) => chooseGeneratorInputs(j, social, picture, out);

describe('social media sets', () => {
  it('counts the sizes of the chosen platforms', async () => {
    await social.getByRole('button', { name: 'Generate (35 sizes)' }).waitFor();
    await only('TikTok');
    await social.getByRole('button', { name: 'Generate (2 sizes)' }).waitFor();
    await social.getByRole('button', { name: 'Deselect All' }).click();
    expect(await social.getByRole('button', { name: 'Generate (0 sizes)' }).isDisabled()).toBe(true);
    await social.getByRole('tab', { name: 'Discord' }).click();
    await social.getByText('This platform is not selected. Enable it above to include in generation.').waitFor();
  });

  it('writes TikTok as two JPEGs of the exact sizes', async () => {
    const out = folder(j, 'tiktok');
    await only('TikTok');
    await choose(out);
    await social.getByRole('button', { name: 'Generate (2 sizes)' }).click();
    await social.getByText('2 files generated successfully').waitFor({ timeout: 30000 });
    expect(filesIn(out)).toEqual(['tiktok-profile.jpg', 'tiktok-video.jpg']);
    expect(identify(join(out, 'tiktok-video.jpg'))).toEqual([{ format: 'JPEG', width: 1080, height: 1920 }]);
    expect(identify(join(out, 'tiktok-profile.jpg'))).toEqual([{ format: 'JPEG', width: 200, height: 200 }]);
    await social.getByRole('tab', { name: /TikTok/ }).click();
    await social.getByRole('tab', { name: /^TikTok\s*2\/2$/ }).waitFor();
    await shoot(j.page, 'social-tiktok');
  });

  it("writes Discord's avatar and server icon as PNG", async () => {
    const out = folder(j, 'discord');
    await only('Discord');
    await choose(out);
    await social.getByRole('button', { name: 'Generate (3 sizes)' }).click();
    await social.getByText('3 files generated successfully').waitFor({ timeout: 30000 });
    expect(identify(join(out, 'discord-avatar.png'))).toEqual([{ format: 'PNG', width: 128, height: 128 }]);
    expect(identify(join(out, 'discord-server-icon.png'))).toEqual([{ format: 'PNG', width: 512, height: 512 }]);
    expect(identify(join(out, 'discord-banner.jpg'))).toEqual([{ format: 'JPEG', width: 960, height: 540 }]);
  });

  it('keeps the finished files of a cancelled run and writes nothing more', async () => {
    const out = folder(j, 'cancelled');
    // A large PNG source makes each row take a moment, so the cancel lands in the middle.
    const large = join(folder(j, 'src'), 'large.png');
    execFileSync('convert-im6.q16', [source, '-resize', '300%', large]);
    await social.getByRole('button', { name: 'Select All', exact: true }).click();
    await choose(out, large);
    await social.getByRole('button', { name: 'Generate (35 sizes)' }).click();
    await expect.poll(() => filesIn(out).length, { interval: 10, timeout: 30000 }).toBeGreaterThan(0);
    // The button moves as the counter beside it grows; the click does not wait for it to settle.
    await social.getByRole('button', { name: 'Cancel generating social media images' }).click({ force: true });
    const line = social.getByText(/^Cancelled — \d+ of 35 generated\.$/);
    await line.waitFor({ timeout: 30000 });
    const done = Number(/— (\d+) of/.exec((await line.textContent()) ?? '')![1]);
    expect(done).toBeGreaterThan(0);
    expect(done).toBeLessThan(35);
    const expected = SOCIAL_CATALOGUE.slice(0, done).map((r) => `${r.name}.${r.format}`).sort();
    expect(filesIn(out)).toEqual(expected);
    await j.page.waitForTimeout(1500);
    expect(filesIn(out)).toEqual(expected);
    await shoot(j.page, 'social-cancelled');
    expect(j.opened.violations).toEqual([]);
  });
});
