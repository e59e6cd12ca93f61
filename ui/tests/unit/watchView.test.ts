import { afterAll, describe, expect, it } from 'vitest';
import type { WatchEvent } from '../../src/bridge/types';
import {
  checkScheduleInput,
  clockText,
  defaultScheduleInput,
  describeNextCheck,
  describeSchedule,
  inputFromSchedule,
  normalizeTimeOfDay,
  scheduleFromStatus,
  type ScheduleInput,
} from '../../src/views/watch/schedule';
import {
  buildWatchConfig,
  formFromStatus,
  lastProblemText,
  logEntryView,
  outputInsideWatched,
  watchStatusLines,
  type WatchForm,
} from '../../src/views/watch/status';

// Day counting is checked across Europe's daylight-saving changes; the zone is set before
// any date of this file is made.
const savedTz = process.env.TZ;
process.env.TZ = 'Europe/Berlin';
afterAll(() => {
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

describe('normalizeTimeOfDay', () => {
  it.each([
    ['9:05', '09:05'],
    [' 21:30:15.250 ', '21:30'],
    ['07:30', '07:30'],
    ['23:59:59', '23:59'],
    ['0:00', '00:00'],
    ['24:00', null],
    ['7:5', null],
    ['12:60', null],
    ['123:00', null],
    ['12:00:1', null],
    ['12:00:10.', null],
    ['12:00 pm', null],
    ['', null],
  ])('%j gives %j', (text, expected) => expect(normalizeTimeOfDay(text)).toBe(expected));
});

describe('checkScheduleInput', () => {
  const input = (p: Partial<ScheduleInput>): ScheduleInput => ({ ...defaultScheduleInput(), ...p });
  it.each([
    [input({ kind: 'live' }), { ok: true, schedule: { kind: 'live' } }],
    [input({ kind: 'interval', minutes: '' }), 'Enter how many minutes to wait between checks.'],
    [input({ kind: 'interval', minutes: '  ' }), 'Enter how many minutes to wait between checks.'],
    [input({ kind: 'interval', minutes: '1.5' }), 'Minutes must be a whole number, for example 15.'],
    [input({ kind: 'interval', minutes: '-3' }), 'Minutes must be a whole number, for example 15.'],
    [input({ kind: 'interval', minutes: '0' }), 'The shortest wait is 1 minute.'],
    [input({ kind: 'interval', minutes: '1441' }), 'The longest wait is 1440 minutes (one day). For once a day, choose “Daily”.'],
    [input({ kind: 'interval', minutes: ' 1440 ' }), { ok: true, schedule: { kind: 'interval', minutes: 1440 } }],
    [input({ kind: 'daily', time: '' }), 'Choose the time of day to check the folder.'],
    [input({ kind: 'daily', time: '7:30' }), { ok: true, schedule: { kind: 'daily', time: '07:30' } }],
    [input({ kind: 'weekly' as never }), 'Choose when the folder should be checked.'],
  ])('%j', (given, expected) => {
    const result = checkScheduleInput(given);
    if (typeof expected === 'string') expect(result).toEqual({ ok: false, message: expected });
    else expect(result).toEqual(expected);
  });

  it('keeps the minutes and the time while another kind is chosen', () => {
    const back = inputFromSchedule(scheduleFromStatus({ kind: 'daily', time: '7:30' }));
    expect(back).toEqual({ kind: 'daily', minutes: '15', time: '07:30' });
    expect(inputFromSchedule({ kind: 'interval', minutes: 90 })).toEqual({ kind: 'interval', minutes: '90', time: '09:00' });
    expect(inputFromSchedule(null)).toEqual(defaultScheduleInput());
  });
});

describe('scheduleFromStatus', () => {
  it.each([
    [null, null],
    ['live', null],
    [[], null],
    [{ kind: 'live' }, { kind: 'live' }],
    [{ kind: 'interval', minutes: 5000 }, { kind: 'interval', minutes: 5000 }],
    [{ kind: 'interval', minutes: 0 }, null],
    [{ kind: 'interval', minutes: 2.5 }, null],
    [{ kind: 'interval', minutes: '15' }, null],
    [{ kind: 'daily', time: '7:30' }, { kind: 'daily', time: '07:30' }],
    [{ kind: 'daily', time: '25:00' }, null],
    [{ kind: 'daily' }, null],
    [{ kind: 'hourly' }, null],
  ])('%j gives %j', (value, expected) => expect(scheduleFromStatus(value)).toEqual(expected));
});

describe('wording', () => {
  it.each([
    [null, 'as files arrive'],
    [{ kind: 'live' }, 'as files arrive'],
    [{ kind: 'interval', minutes: 1 }, 'every minute'],
    [{ kind: 'interval', minutes: 60 }, 'every hour'],
    [{ kind: 'interval', minutes: 90 }, 'every 90 minutes'],
    [{ kind: 'interval', minutes: 120 }, 'every 2 hours'],
    [{ kind: 'interval', minutes: 1440 }, 'every 24 hours'],
  ] as const)('%j is %j', (schedule, text) => expect(describeSchedule(schedule)).toBe(text));

  it('shows a daily time as a local clock, and an unreadable one as it came', () => {
    const at = new Date(2026, 0, 5, 7, 30);
    expect(describeSchedule({ kind: 'daily', time: '07:30' })).toBe(`every day at ${clockText(at)}`);
    expect(describeSchedule({ kind: 'daily', time: 'soon' })).toBe('every day at soon');
  });

  const local = (y: number, m: number, d: number, h: number, min: number) => new Date(y, m - 1, d, h, min);
  it.each([
    ['in the past', local(2026, 6, 1, 12, 0), local(2026, 6, 1, 11, 0), 'any moment now'],
    ['now', local(2026, 6, 1, 12, 0), local(2026, 6, 1, 12, 0), 'any moment now'],
    ['later today', local(2026, 6, 1, 12, 0), local(2026, 6, 1, 23, 45), 'today'],
    ['tomorrow', local(2026, 6, 1, 23, 50), local(2026, 6, 2, 0, 5), 'tomorrow'],
    // The spring day is 23 hours long, the autumn one 25.
    ['tomorrow across the spring change', local(2026, 3, 29, 1, 30), local(2026, 3, 30, 0, 30), 'tomorrow'],
    ['tomorrow across the autumn change', local(2026, 10, 25, 1, 0), local(2026, 10, 26, 23, 59), 'tomorrow'],
    ['two days across the autumn change', local(2026, 10, 24, 0, 30), local(2026, 10, 26, 0, 10), 'date'],
  ])('%s', (_name, now, next, kind) => {
    const text = describeNextCheck(next.toISOString(), now);
    const clock = clockText(next);
    if (kind === 'any moment now') expect(text).toBe(kind);
    else if (kind === 'date') {
      const date = next.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
      expect(text).toBe(`${date} at ${clock}`);
    } else expect(text).toBe(`${kind} at ${clock}`);
  });

  it('has no next check without a valid moment', () => {
    for (const value of [null, undefined, '', 'yesterday', 42]) expect(describeNextCheck(value, new Date())).toBeNull();
  });
});

describe('watchStatusLines', () => {
  const now = new Date(2026, 5, 1, 12, 0);
  it('lists every line in order for a full status', () => {
    const next = new Date(2026, 5, 1, 12, 15);
    expect(
      watchStatusLines(
        {
          restored: true,
          format: 'WEBP',
          quality: 75,
          schedule: { kind: 'interval', minutes: 15 },
          nextRunAt: next.toISOString(),
          recursive: true,
          processExisting: true,
          onConflict: 'skip',
        },
        now,
      ),
    ).toEqual([
      'Started again automatically when Korvane opened.',
      'Converting to WebP at quality 75.',
      `Looks for new images every 15 minutes. Next check: today at ${clockText(next)}.`,
      'Folders inside it are watched too.',
      'Images that were already in the folder are converted too.',
      'If a file with the same name already exists, it skips the image.',
    ]);
  });

  it.each([
    [{ format: 'png', quality: 80 }, ['Converting to PNG.']],
    [{ format: 'heic', quality: 70 }, ['Converting to HEIC at quality 70.']],
    [{ format: 'jpg', quality: '70' }, ['Converting to JPEG.']],
    [{ format: '' }, []],
    [{ format: 7 }, []],
    [{ schedule: { kind: 'live' } }, ['New images are converted as they arrive.']],
    [{ schedule: { kind: 'daily', time: 'x' } }, []],
    [{ schedule: { kind: 'interval', minutes: 1 }, nextRunAt: 'later' }, ['Looks for new images every minute.']],
    [{ restored: 'yes', recursive: 1, processExisting: 'true', onConflict: 'replace' }, []],
    [{ onConflict: 'rename' }, ['If a file with the same name already exists, it keeps both files.']],
  ])('%j', (status, lines) => expect(watchStatusLines(status, now)).toEqual(lines));
});

describe('lastProblemText', () => {
  it.each([
    ['x.heic: Failed to decode image: bad marker', "x.heic: This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported (bad marker)."],
    // Not a file name in front: the whole text is worded, so the cause is the rest of it.
    ['my photo.jpg: Failed to decode image', "This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported (Failed to decode image)."],
    ['README: Failed to decode image', "This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported (Failed to decode image)."],
    [': File does not exist', 'That file or folder no longer exists. Select it again and try again.'],
    ['The output folder can\'t be reached.', "The output folder can't be reached."],
  ])('%j', (text, shown) => expect(lastProblemText(text)).toBe(shown));
});

describe('the form and the config', () => {
  const form = (p: Partial<WatchForm> = {}): WatchForm => ({
    watchDir: '/in',
    outputDir: '/out',
    format: 'webp',
    quality: 75,
    recursive: false,
    processExisting: false,
    onConflict: 'rename',
    schedule: defaultScheduleInput(),
    ...p,
  });

  it('refuses an output folder that is the watched folder or inside it', () => {
    expect(outputInsideWatched('/in', '/in/')).toBe(true);
    expect(outputInsideWatched('/in', '/in/sub/out')).toBe(true);
    expect(outputInsideWatched('/in', '/input')).toBe(false);
    expect(outputInsideWatched(null, '/in')).toBe(false);
    expect(buildWatchConfig(form({ outputDir: '/in/out' }), { kind: 'live' })).toBeNull();
  });

  it('sends the fixed options, PNG as lossless, with the quality', () => {
    expect(buildWatchConfig(form({ format: 'png', recursive: true }), { kind: 'interval', minutes: 5 })).toEqual({
      watchDir: '/in',
      outputDir: '/out',
      options: {
        format: 'png',
        quality: 75,
        speed: 6,
        lossless: true,
        chromaSubsampling: 'Yuv420',
        stripMetadata: true,
        resize: { type: 'none' },
        resizeAlgorithm: 'lanczos',
        lockAspectRatio: true,
        preventUpscale: false,
      },
      recursive: true,
      onConflict: 'rename',
      processExisting: false,
      schedule: { kind: 'interval', minutes: 5 },
    });
  });

  it('is refilled from a status, field by field', () => {
    const status = {
      watchDir: '/w',
      outputDir: '/o',
      recursive: true,
      format: 'JPG',
      quality: 66.6,
      onConflict: 'overwrite',
      processExisting: true,
      schedule: { kind: 'daily', time: '7:30' },
    };
    expect(formFromStatus(form(), status)).toEqual(
      form({
        watchDir: '/w',
        outputDir: '/o',
        recursive: true,
        format: 'jpg',
        quality: 67,
        onConflict: 'overwrite',
        processExisting: true,
        schedule: { kind: 'daily', minutes: '15', time: '07:30' },
      }),
    );
    const odd = { watchDir: '/w', outputDir: '/o', recursive: false, format: 'heic', quality: 0, onConflict: 'x', schedule: 3 };
    const kept = formFromStatus(form({ schedule: { kind: 'interval', minutes: '30', time: '09:00' } }), odd);
    expect(kept).toEqual(form({ watchDir: '/w', outputDir: '/o', schedule: { kind: 'interval', minutes: '30', time: '09:00' } }));
  });
});

describe('log entries', () => {
  it.each<[WatchEvent, string | null, Partial<ReturnType<typeof logEntryView>>]>([
    [
      { kind: 'success', inputPath: '/in/sunset-field.jpg', outputPath: '/out/sunset-field.webp', bytesSaved: 2048 },
      '/in',
      { title: 'sunset-field.jpg', detail: '→ sunset-field.webp (saved 2 KB)', tone: 'success', iconLabel: 'Converted' },
    ],
    [
      { kind: 'success', inputPath: '/in/a.png', outputPath: '', bytesSaved: 0 },
      '/in',
      { detail: '→ converted (no space saved)' },
    ],
    [
      { kind: 'error', inputPath: '/in/', error: 'Failed to open input file' },
      '/in',
      { title: 'Watch folder', tone: 'error', iconLabel: 'Failed', detail: "Couldn't open this file." },
    ],
    [{ kind: 'error', inputPath: '', error: 'x' }, '/in', { title: 'Unknown file' }],
    [
      { kind: 'skipped', inputPath: '/in/b.heic', reason: "This file type can't be converted." },
      null,
      { title: 'b.heic', detail: "This file type can't be converted.", tone: 'skipped', iconLabel: 'Skipped' },
    ],
  ])('%j', (event, watchDir, expected) => expect(logEntryView(event, watchDir)).toMatchObject(expected));
});
