// The watch folder from the page: set up, pictures arriving, the log and counters, a timed
// schedule, the background setting, and the watch started again by the next launch.
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { formatBytes } from '../../src/bridge/format';
import {
  copyExample,
  copyFixture,
  digest,
  endJourney,
  filesIn,
  folder,
  goTo,
  identify,
  settingsJson,
  setRange,
  shoot,
  startJourney,
  webpinfoOk,
  type Journey,
} from './support';

let j: Journey | undefined;
let again: Journey | undefined;
afterAll(async () => {
  await endJourney(again, false);
  await endJourney(j);
});

it('watches a folder, logs each picture, and starts again at the next launch', async () => {
  j = await startJourney();
  const { page, host } = j;
  const inbox = folder(j, 'inbox');
  const out = folder(j, 'converted');
  const watch = await goTo(page, 'WATCH FOLDER');

  await host.queueDialogAnswers(inbox, join(inbox, 'sub'));
  await watch.getByRole('button', { name: 'Select Watch Folder' }).click();
  await watch.getByRole('button', { name: 'Select Output Folder' }).click();
  await watch.getByText("The output folder can't be the watched folder or inside it.").waitFor();
  expect(await watch.getByRole('button', { name: 'Start Watching' }).isDisabled()).toBe(true);
  await shoot(page, 'watch-output-inside');

  await host.queueDialogAnswers(out);
  await watch.getByRole('button', { name: 'Change Output Folder' }).click();
  await watch.getByRole('button', { name: 'WebP' }).click();
  await setRange(page, '[data-view="watch"] input[type="range"]', 75);
  await watch.getByText('Quality: 75').waitFor();
  expect(await watch.getByRole('radio', { name: 'As files arrive' }).isChecked()).toBe(true);
  await watch.getByRole('button', { name: 'Start Watching' }).click();
  await watch.getByText(`Watching ${inbox} → ${out}`).waitFor();
  await watch.getByText('Converting to WebP at quality 75.').waitFor();
  await watch.getByText('New images are converted as they arrive.').waitFor();

  const original = copyExample('sunset-field.jpg', inbox);
  const before = digest(original);
  copyFixture('decode/garbage.jpg', inbox, 'garbage.jpg');
  const success = watch.locator('.watch-log-success');
  await success.waitFor({ timeout: 30000 });
  await watch.locator('.watch-log-error').waitFor({ timeout: 30000 });

  const webp = join(out, 'sunset-field.webp');
  expect(filesIn(out)).toEqual(['sunset-field.webp']);
  // The example is stored 1200×800 with the orientation "rotate 90° clockwise": upright it is 800×1200.
  expect(identify(webp)).toEqual([{ format: 'WEBP', width: 800, height: 1200 }]);
  expect(webpinfoOk(webp)).toBe(true);
  const saved = statSync(original).size - statSync(webp).size;
  expect(saved).toBeGreaterThan(0);
  expect(await success.textContent()).toContain(`sunset-field.jpg→ sunset-field.webp (saved ${formatBytes(saved)})`);
  const failure = await watch.locator('.watch-log-error').textContent();
  expect(failure).toContain('garbage.jpg');
  expect(failure).toContain("This image couldn't be read — it may be damaged");
  expect(await watch.locator('.watch-log-line [role="img"]').evaluateAll((icons) => icons.map((i) => i.getAttribute('aria-label')).sort())).toEqual([
    'Converted',
    'Failed',
  ]);
  // The counters move with the 2-second refresh.
  await watch.locator('.counter', { hasText: 'Processed1' }).waitFor();
  await watch.locator('.counter', { hasText: 'Errors1' }).waitFor();
  await watch.getByText('Last problem').waitFor();
  await shoot(page, 'watch-running');

  await watch.getByRole('button', { name: 'Stop Watching' }).click();
  await watch.getByRole('button', { name: 'Change Watch Folder' }).waitFor();
  expect(await watch.getByRole('button', { name: 'WebP' }).getAttribute('aria-pressed')).toBe('true');
  await watch.getByText('Quality: 75').waitFor();

  const minutes = watch.getByRole('textbox', { name: 'Minutes between checks, 1 to 1440' });
  await minutes.fill('');
  await watch.getByText('Enter how many minutes to wait between checks.').waitFor();
  expect(await watch.getByRole('radio', { name: 'Every' }).isChecked()).toBe(true);
  await minutes.fill('1');
  await watch.getByRole('button', { name: 'Start Watching' }).click();
  await watch.getByText(/^Looks for new images every minute\. Next check: (today|tomorrow) at .+\.$/).waitFor();
  await watch.getByText('Images found at the next check are listed here as they are converted.').or(success).first().waitFor();

  const keep = watch.getByRole('checkbox', { name: /Keep running in the background while watching/ });
  await keep.check();
  await expect.poll(() => settingsJson(j!).runInBackground).toBe(true);
  expect(await keep.isChecked()).toBe(true);
  await shoot(page, 'watch-timed');

  // The next launch: the same folders, the watch saved in watch.json.
  await j.opened.context.close();
  await host.stop();
  again = await startJourney({ browser: j.browser, home: host.home });
  const back = await goTo(again.page, 'WATCH FOLDER');
  await back.getByText('Started again automatically when Korvane opened.').waitFor();
  await back.getByText(/^Looks for new images every minute\./).waitFor();
  expect(await back.getByRole('checkbox', { name: /Keep running in the background while watching/ }).isChecked()).toBe(true);
  await shoot(again.page, 'watch-restored');
  await back.getByRole('button', { name: 'Stop Watching' }).click();
  await back.getByRole('button', { name: 'Start Watching' }).waitFor();
  expect(again.opened.violations).toEqual([]);

  expect(digest(original)).toBe(before);
  expect(filesIn(inbox)).toEqual(['garbage.jpg', 'sunset-field.jpg']);
  expect(filesIn(out)).toEqual(['sunset-field.webp']);
});
