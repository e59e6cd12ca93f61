// The Batch view with the real commands: a folder with sub-folders kept in the output, the
// planned names, originals moved to the Trash after the confirmation, the CSV report, and a
// run paused, resumed, and one cancelled part-way.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { avifInfo, diskHome, temporariesIn } from './converting';
import {
  copyExample,
  copyFixture,
  digest,
  endJourney,
  filesIn,
  folder,
  goTo,
  identify,
  shoot,
  slide,
  startJourney,
  webpinfoOk,
  type Journey,
} from './support';

let j: Journey;
let home: ReturnType<typeof diskHome>;
let batch: Locator;

beforeAll(async () => {
  home = diskHome();
  j = await startJourney({ home: home.path });
  batch = await goTo(j.page, 'BATCH PROCESS');
});
afterAll(async () => {
  if (j) expect(temporariesIn(join(j.host.home, 'Pictures'))).toEqual([]);
  await endJourney(j);
  home?.remove();
});

async function settings(format: RegExp, quality?: number, speed?: number) {
  await batch.getByRole('button', { name: 'Edit settings' }).click();
  const dialog = j.page.getByRole('dialog', { name: 'BATCH SETTINGS' });
  await dialog.getByRole('button', { name: format }).click();
  if (quality !== undefined) await slide(dialog.getByRole('slider', { name: 'QUALITY' }), quality);
  if (speed !== undefined) await slide(dialog.getByRole('slider', { name: 'SPEED' }), speed);
  await dialog.getByRole('button', { name: 'DONE' }).click();
}

const waitIdle = () => batch.getByRole('button', { name: 'Cancel batch conversion' }).waitFor({ state: 'detached', timeout: 60000 });

describe('a batch', () => {
  it('keeps the folder structure, moves converted originals to the Trash and writes the report', async () => {
    const trip = folder(j, 'trip');
    const sources = {
      a: copyExample('sunset-field.jpg', trip, 'a.jpg'),
      b: copyExample('meadow.webp', folder(j, 'trip', 'sub'), 'b.webp'),
      c: copyExample('badge.png', folder(j, 'trip', 'sub', 'deeper'), 'c.png'),
      garbage: copyFixture('decode/garbage.jpg', folder(j, 'trip', 'broken'), 'garbage.jpg'),
    };
    writeFileSync(join(trip, 'notes.txt'), 'not a picture');
    const sums = Object.fromEntries(Object.entries(sources).map(([k, p]) => [k, digest(p)]));
    const out = folder(j, 'trip-out');

    await batch.getByText('Include subfolders').click();
    await j.host.queueDialogAnswers(trip);
    await batch.getByRole('button', { name: 'Select Input Folder' }).click();
    await batch.getByText("Added 4 images from “trip”. 1 file that isn't a supported image was skipped.").waitFor();
    await j.host.queueDialogAnswers(out);
    await batch.getByRole('button', { name: 'Select Output Folder' }).click();
    await settings(/^WebP/, 70);
    await batch.getByRole('button', { name: 'File names & more options' }).click();
    await batch.getByText('Keep folder structure').click();

    const example = batch.locator('.naming-example p');
    await example.nth(2).waitFor();
    expect(await example.allTextContents()).toEqual(['a.jpg → a.webp', 'garbage.jpg → garbage.webp', 'b.webp → b.webp']);
    expect(await example.locator('strong').evaluateAll((els) => els.map((e) => e.getAttribute('title')))).toEqual([
      join(out, 'a.webp'),
      join(out, 'broken', 'garbage.webp'),
      join(out, 'sub', 'b.webp'),
    ]);
    await batch.getByText('Move originals to the Trash after converting').click();
    await shoot(j.page, 'batch-ready');

    await batch.getByRole('button', { name: 'Start Batch (4)' }).click();
    const confirm = j.page.getByRole('alertdialog', { name: 'Move originals to the Trash?' });
    await confirm.getByText('4 original files will be moved to the Trash once they have been converted.', { exact: false }).waitFor();
    await confirm.getByRole('button', { name: 'Convert and move originals' }).click();
    await waitIdle();
    const summary = batch.locator('.summary-card');
    await summary.waitFor();
    expect(await summary.textContent()).toContain('3 originals were moved to the Trash.');
    await shoot(j.page, 'batch-finished');

    expect(filesIn(out)).toEqual(['a.webp', 'sub/b.webp', 'sub/deeper/c.webp']);
    for (const f of filesIn(out)) {
      expect(webpinfoOk(join(out, f))).toBe(true);
      expect(identify(join(out, f))[0].format).toBe('WEBP');
    }
    const trash = join(j.host.home, '.local', 'share', 'Trash');
    expect(filesIn(join(trash, 'files')).sort()).toEqual(['a.jpg', 'b.webp', 'c.png']);
    expect(filesIn(join(trash, 'info'))).toHaveLength(3);
    for (const [key, name] of [['a', 'a.jpg'], ['b', 'b.webp'], ['c', 'c.png']]) {
      expect(existsSync(sources[key as keyof typeof sources])).toBe(false);
      expect(digest(join(trash, 'files', name))).toBe(sums[key]);
    }
    expect(digest(sources.garbage)).toBe(sums.garbage);
    expect(await batch.locator('.batch-row-error').textContent()).toContain("This image couldn't be read");

    const report = join(j.host.home, 'trip-report.csv');
    await j.host.queueDialogAnswers(report);
    await summary.getByRole('button', { name: 'Save report (CSV)' }).click();
    await summary.getByText('Report saved as trip-report.csv.').waitFor();
    const csv = readFileSync(report, 'utf8');
    expect(csv.startsWith('\ufeffFile,Folder,Result,')).toBe(true);
    const lines = csv.slice(1).split('\r\n');
    expect(lines.at(-1)).toBe('');
    expect(lines.slice(0, -1).every((l) => !l.includes('\n'))).toBe(true);
    expect(lines[0].split(',')).toHaveLength(11);
    expect(lines.slice(1, -1).map((l) => l.split(',').slice(0, 3).join(','))).toEqual([
      `a.jpg,${trip},Converted`,
      `garbage.jpg,${join(trip, 'broken')},Failed`,
      `b.webp,${join(trip, 'sub')},Converted`,
      `c.png,${join(trip, 'sub', 'deeper')},Converted`,
    ]);
    await batch.getByRole('button', { name: 'Clear all batch files' }).click();
  });

  it('pauses and resumes, and says how many files a cancel left unstarted', async () => {
    await batch.getByText('Move originals to the Trash after converting').click();
    // More pictures than the machine has cores, each slow enough that a run takes seconds.
    const many = folder(j, 'many');
    for (let i = 0; i < 80; i++) copyExample('meadow.webp', many, `m${String(i).padStart(2, '0')}.webp`);
    const sum = digest(join(many, 'm00.webp'));
    await j.host.queueDialogAnswers(many, folder(j, 'many-out'));
    await batch.getByRole('button', { name: 'Select Input Folder' }).click();
    await batch.getByText('Added 80 images from “many”.').waitFor();
    await batch.getByRole('button', { name: 'Change Output Folder' }).click();
    await batch.locator('.save-to-folder', { hasText: 'many-out' }).waitFor();
    await settings(/^AVIF/, 90, 6);

    await batch.getByRole('button', { name: 'Start Batch (80)' }).click();
    const panel = batch.locator('.run-progress');
    await panel.getByRole('button', { name: 'Pause' }).click();
    await panel.getByText(/^Paused at \d+ \/ 80/).waitFor({ timeout: 30000 });
    await panel.getByText('Paused. Files that were already being converted were finished first').waitFor();
    await shoot(j.page, 'batch-paused');
    await panel.getByRole('button', { name: 'Resume' }).click();
    await waitIdle();
    expect(await batch.locator('.batch-row-completed').count()).toBe(80);
    expect(filesIn(folder(j, 'many-out'))).toHaveLength(80);
    expect(avifInfo(join(folder(j, 'many-out'), 'm00.avif'))).toEqual({ width: 900, height: 600, depth: 8 });

    await batch.getByRole('button', { name: 'Clear all batch files' }).click();
    await j.host.queueDialogAnswers(many);
    await batch.getByRole('button', { name: 'Select Input Folder' }).click();
    await batch.getByText('Added 80 images from “many”.').waitFor();
    await j.host.queueDialogAnswers(folder(j, 'cancel-out'));
    await batch.getByRole('button', { name: 'Change Output Folder' }).click();
    await batch.locator('.save-to-folder', { hasText: 'cancel-out' }).waitFor();
    await batch.getByRole('button', { name: 'Start Batch (80)' }).click();
    await batch.getByRole('button', { name: 'Cancel batch conversion' }).click();
    await waitIdle();
    const notice = batch.locator('.message-box');
    const text = (await notice.textContent()) ?? '';
    const match = /^Cancelled — (\d+) files? (?:was|were) not started\. Press Start to carry on with the rest\.$/.exec(text);
    expect(match, text).not.toBeNull();
    const notStarted = Number(match![1]);
    expect(await batch.locator('.batch-row-pending').count()).toBe(notStarted);
    expect(notStarted).toBeGreaterThan(0);
    expect(filesIn(folder(j, 'cancel-out')).length).toBe(80 - notStarted);
    expect(digest(join(many, 'm00.webp'))).toBe(sum);
    await shoot(j.page, 'batch-cancelled');
  });
});
