// The Convert view with the real commands: a picture opened, previewed, compared and saved
// twice; a HEIC through a rendition saved by a naming pattern and where the user says; the
// failures of a damaged file and a text file, a drop of several files, and a cancelled AVIF.
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { formatBytes } from '../../src/bridge/format';
import { dropFiles, exifTags, temporariesIn } from './converting';
import {
  copyExample,
  copyFixture,
  endJourney,
  filesIn,
  folder,
  goTo,
  identify,
  original,
  shoot,
  slide,
  startJourney,
  view,
  webpinfoOk,
  type Journey,
} from './support';

let j: Journey;
let convert: Locator;
let photos: string;

beforeAll(async () => {
  j = await startJourney();
  convert = view(j.page, 'CONVERT');
  photos = folder(j, 'photos');
});
afterAll(async () => {
  if (j) expect(temporariesIn(join(j.host.home, 'Pictures'))).toEqual([]);
  await endJourney(j);
});

async function openPicture(path: string) {
  await j.host.queueDialogAnswers([path]);
  await convert.getByRole('button', { name: /^(BROWSE FILES|Browse for a different image)$/ }).click();
}

async function chooseDestination(label: string) {
  await convert.getByRole('radio', { name: label }).check();
}

const blorp = () => convert.getByRole('button', { name: 'BLORP & SAVE!' });

describe('converting one picture', () => {
  it('opens, estimates, previews, compares and saves next to the original twice', async () => {
    const sunset = original(j, copyExample('sunset-field.jpg', photos));
    await chooseDestination('Next to the original');
    await openPicture(sunset);
    // The example carries the orientation "Rotate 90 CW": upright it is 800 wide, 1200 high.
    await convert.locator('.image-facts').getByText('800x1200').waitFor();
    await convert.getByRole('button', { name: /^WebP/ }).click();
    await slide(convert.getByRole('slider', { name: 'QUALITY' }), 70);
    const estimate = convert.locator('.size-row', { hasText: 'Estimated' });
    await estimate.locator('strong', { hasText: /\d+(\.\d+)? (B|KB|MB)$/ }).waitFor();
    await convert.locator('.naming-example', { hasText: 'Will be saved as sunset-field.webp in' }).waitFor();

    await convert.getByRole('button', { name: 'Preview result' }).click();
    await convert.getByRole('tab', { name: 'Compare', selected: true }).waitFor({ timeout: 30000 });
    await convert.locator('.compare img').nth(1).waitFor();
    const previewText = await convert.locator('.preview-status').textContent();
    expect(previewText).toMatch(/^Real size with these settings: [\d.]+ KB \([\d.]+% smaller\)\. Nothing was saved/);
    await shoot(j.page, 'convert-compare');

    await blorp().click();
    await convert.getByRole('heading', { name: 'BLORPED!' }).waitFor({ timeout: 30000 });
    const first = join(photos, 'sunset-field.webp');
    expect(identify(first)).toEqual([{ format: 'WEBP', width: 800, height: 1200 }]);
    expect(webpinfoOk(first)).toBe(true);
    // The photo's details are carried over, and the picture is stored upright.
    expect(exifTags(first)).toMatchObject({ Make: 'Korvane Test Camera', DateTimeOriginal: '2024:05:01 10:00:00' });
    expect(exifTags(first).Orientation ?? 'Horizontal (normal)').toBe('Horizontal (normal)');
    expect(await convert.locator('.result-saved-as').textContent()).toBe('Saved as sunset-field.webp');
    const saved = statSync(first).size;
    expect(await convert.locator('.result-change').textContent()).toBe(
      `Saved ${formatBytes(statSync(sunset).size - saved)} (${(((statSync(sunset).size - saved) / statSync(sunset).size) * 100).toFixed(1)}%)`,
    );
    await convert.getByRole('tab', { name: 'Compare', selected: true }).waitFor();
    await shoot(j.page, 'convert-saved');

    await blorp().click();
    await convert.locator('.result-saved-as', { hasText: 'sunset-field-1.webp' }).waitFor({ timeout: 30000 });
    expect(filesIn(photos)).toEqual(['sunset-field-1.webp', 'sunset-field.jpg', 'sunset-field.webp']);

    const files = j.page.locator('.stat-box', { hasText: 'Files Blorped' });
    expect(await files.locator('.stat-value').textContent()).toBe('2');
    const cards = (await goTo(j.page, 'HISTORY')).locator('.history-card');
    expect(await cards.count()).toBe(2);
    expect(await cards.first().locator('strong').last().textContent()).toBe(formatBytes(statSync(join(photos, 'sunset-field-1.webp')).size));
    expect(await cards.nth(1).locator('strong').last().textContent()).toBe(formatBytes(saved));
    await shoot(j.page, 'convert-history');
    await goTo(j.page, 'CONVERT');
  });

  it('shows a HEIC through a rendition and saves a JPEG named by the pattern where the user says', async () => {
    const heic = original(j, copyFixture('pipeline-photo.heic', photos, 'harbour.heic'));
    await openPicture(heic);
    await convert.locator('.image-facts').getByText('40x30').waitFor();
    const shown = convert.locator('.viewer-img');
    await shown.waitFor();
    expect(await shown.getAttribute('src')).toMatch(/^data:image\/(png|jpeg);base64,/);
    expect(await shown.getAttribute('alt')).toBe('harbour.heic');

    await convert.getByRole('button', { name: /^JPEG/ }).click();
    await convert.getByRole('combobox', { name: 'RESIZE' }).selectOption('width');
    const width = convert.getByRole('textbox', { name: 'Width in pixels' });
    await width.fill('640');
    await width.blur();
    await convert.getByText('Allow enlarging small images').click();
    await convert.getByRole('combobox', { name: 'File name:' }).selectOption('custom');
    const pattern = convert.getByRole('textbox', { name: 'File name pattern' });
    await pattern.fill('{name}_{width}');
    await pattern.press('End');
    await pattern.type('x');
    await convert.getByRole('button', { name: 'Add Height ({height})' }).click();
    expect(await pattern.inputValue()).toBe('{name}_{width}x{height}');

    await chooseDestination('Ask me where to save each time');
    await convert.getByText('Suggested name: ').locator('strong', { hasText: 'harbour_640x480.jpg' }).waitFor();
    const answer = join(folder(j, 'chosen'), 'harbour_640x480.jpg');
    writeFileSync(answer, 'an older file that the user agreed to replace');
    await j.host.queueDialogAnswers(answer);
    await blorp().click();
    await convert.locator('.result-saved-as', { hasText: 'harbour_640x480.jpg' }).waitFor({ timeout: 30000 });
    expect(identify(answer)).toEqual([{ format: 'JPEG', width: 640, height: 480 }]);
    expect(filesIn(join(j.host.home, 'Pictures', 'chosen'))).toEqual(['harbour_640x480.jpg']);
    const save = (await j.host.log()).filter((e) => e.name === 'dialog|save').at(-1)!;
    expect(save.args).toMatchObject({ defaultPath: 'harbour_640x480.jpg', filters: [{ name: 'JPG', extensions: ['jpg'] }] });
    await shoot(j.page, 'convert-heic');
  });
});

describe('what goes wrong', () => {
  it('words a damaged picture and a text file, and offers Batch for three dropped files', async () => {
    const garbage = original(j, copyFixture('decode/garbage.jpg', photos, 'garbage.jpg'));
    await openPicture(garbage);
    const card = convert.locator('.error-card');
    await card.waitFor();
    expect(await card.getByRole('alert').textContent()).toMatch(
      /^Couldn't load garbage\.jpg: This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported/,
    );
    await shoot(j.page, 'convert-damaged');

    const notes = join(photos, 'notes.txt');
    writeFileSync(notes, 'not a picture');
    original(j, notes);
    await dropFiles(j, [notes]);
    await card.getByText('Unsupported file format: .txt').waitFor();

    const three = [copyExample('meadow.webp', photos), copyExample('badge.png', photos), notes].map((path) => original(j, path));
    await dropFiles(j, three);
    const offer = j.page.getByRole('dialog', { name: 'Send to Batch?' });
    await offer.getByText('You dropped 3 files.').waitFor();
    await shoot(j.page, 'convert-offer');
    await offer.getByRole('button', { name: 'Send to Batch' }).click();
    const batch = view(j.page, 'BATCH PROCESS');
    await batch.locator('.batch-row').nth(1).waitFor();
    expect(await batch.locator('.batch-row-name').allTextContents()).toEqual(['meadow.webp', 'badge.png']);
    await batch.getByText("1 file that isn't a supported image was skipped.").waitFor();
    await goTo(j.page, 'CONVERT');
  });

  it('stops a slow AVIF when cancelled, leaving no output and no temporary', async () => {
    const slow = folder(j, 'slow');
    const big = original(j, copyExample('sunset-field.jpg', slow, 'slow.jpg'));
    await chooseDestination('Next to the original');
    await openPicture(big);
    await convert.locator('.image-header-name', { hasText: 'slow.jpg' }).waitFor();
    // Enlarged to 2400 wide, speed 1 takes seconds: long enough to cancel during the encode.
    await convert.getByRole('button', { name: /^AVIF/ }).click();
    const width = convert.getByRole('textbox', { name: 'Width in pixels' });
    await width.fill('2400');
    await width.blur();
    await slide(convert.getByRole('slider', { name: 'SPEED' }), 1);
    const history = view(j.page, 'HISTORY').locator('.history-card');
    const stat = j.page.locator('.session-stats .stat-value').first();
    const filesBlorped = async () => ((await stat.count()) > 0 ? stat.textContent() : '0');
    const [entries, files] = [await history.count(), await filesBlorped()];
    await blorp().click();
    await convert.getByRole('button', { name: 'Cancel conversion' }).click();
    await convert.getByRole('heading', { name: 'CANCELLED' }).waitFor({ timeout: 30000 });
    expect(await convert.locator('.result-card').count()).toBe(0);
    expect(await convert.locator('.error-card').count()).toBe(0);
    expect(filesIn(slow)).toEqual(['slow.jpg']);
    expect(temporariesIn(slow)).toEqual([]);
    expect(existsSync(join(slow, 'slow.avif'))).toBe(false);
    // Nothing counts a cancelled conversion as done.
    expect(await filesBlorped()).toBe(files);
    await shoot(j.page, 'convert-cancelled');
    await goTo(j.page, 'HISTORY');
    expect(await history.count()).toBe(entries);
    await goTo(j.page, 'CONVERT');
    expect(readFileSync(big).length).toBeGreaterThan(0);
  });
});
