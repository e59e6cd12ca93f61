// What the Watch view reads from a watch status, which comes from outside and is checked
// field by field, and what it sends to start one.
import { describeSavings, fileNameOf } from '../../bridge/format';
import { friendlyError } from '../../bridge/errors';
import type { ConversionOptions, OnConflict, OutputFormat, WatchConfig, WatchEvent, WatchSchedule } from '../../bridge/types';
import { FORMAT_BUTTONS, hasQualitySetting, sentOptions } from '../common/formats';
import { isInside, pathKey } from '../../rules/paths';
import { describeNextCheck, describeSchedule, inputFromSchedule, scheduleFromStatus, type ScheduleInput } from './schedule';


export const CONFLICT_PHRASES: Readonly<Record<OnConflict, string>> = {
  rename: 'keeps both files',
  skip: 'skips the image',
  overwrite: 'replaces the existing file',
};

export function knownFormat(value: unknown): OutputFormat | null {
  return FORMAT_BUTTONS.some((f) => f.value === value) ? (value as OutputFormat) : null;
}

export function conflictPhrase(value: unknown): string | null {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(CONFLICT_PHRASES, value)
    ? CONFLICT_PHRASES[value as OnConflict]
    : null;
}

// A finite number above 0, rounded down; anything else counts 0.
export function positiveCount(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

type StatusLike = Record<string, unknown>;

export function watchStatusLines(status: StatusLike, now: Date): string[] {
  const lines: string[] = [];
  if (status.restored === true) lines.push('Started again automatically when Korvane opened.');
  if (typeof status.format === 'string' && status.format !== '') {
    const lower = status.format.toLowerCase();
    const known = knownFormat(lower);
    const label = known ? FORMAT_BUTTONS.find((f) => f.value === known)!.label : status.format.toUpperCase();
    const quality = status.quality;
    if (typeof quality === 'number' && Number.isFinite(quality) && (!known || hasQualitySetting(known))) {
      lines.push(`Converting to ${label} at quality ${quality}.`);
    } else {
      lines.push(`Converting to ${label}.`);
    }
  }
  const schedule = scheduleFromStatus(status.schedule);
  if (schedule) {
    if (schedule.kind === 'live') lines.push('New images are converted as they arrive.');
    else {
      const next = describeNextCheck(status.nextRunAt, now);
      lines.push(`Looks for new images ${describeSchedule(schedule)}.${next ? ` Next check: ${next}.` : ''}`);
    }
  }
  if (status.recursive === true) lines.push('Folders inside it are watched too.');
  if (status.processExisting === true) lines.push('Images that were already in the folder are converted too.');
  const phrase = conflictPhrase(status.onConflict);
  if (phrase) lines.push(`If a file with the same name already exists, it ${phrase}.`);
  return lines;
}

// A file name in front of the message stays as it is; only the message is reworded.
export function lastProblemText(text: string): string {
  const at = text.indexOf(': ');
  if (at <= 0) return friendlyError(text);
  const prefix = text.slice(0, at);
  if (/\s/.test(prefix) || !prefix.includes('.')) return friendlyError(text);
  return `${prefix}: ${friendlyError(text.slice(at + 2))}`;
}

export function outputInsideWatched(watchDir: string | null, outputDir: string | null): boolean {
  return !!watchDir && !!outputDir && isInside(outputDir, watchDir);
}

export interface WatchForm {
  watchDir: string | null;
  outputDir: string | null;
  format: OutputFormat;
  quality: number;
  recursive: boolean;
  processExisting: boolean;
  onConflict: OnConflict;
  schedule: ScheduleInput;
}

export function watchOptions(format: OutputFormat, quality: number): ConversionOptions {
  const resize = { type: 'none' } as const;
  return sentOptions({ format, quality, speed: 6, lossless: format === 'png', resize, lockAspectRatio: true, preventUpscale: false });
}

export function buildWatchConfig(form: WatchForm, schedule: WatchSchedule): WatchConfig | null {
  if (!form.watchDir || !form.outputDir || outputInsideWatched(form.watchDir, form.outputDir)) return null;
  return {
    watchDir: form.watchDir,
    outputDir: form.outputDir,
    options: watchOptions(form.format, form.quality),
    recursive: form.recursive,
    onConflict: form.onConflict,
    processExisting: form.processExisting,
    schedule,
  };
}

// The form as a status gives it back; fields of the wrong type leave the form's own value.
export function formFromStatus(form: WatchForm, status: StatusLike): WatchForm {
  const next: WatchForm = {
    ...form,
    watchDir: typeof status.watchDir === 'string' ? status.watchDir : form.watchDir,
    outputDir: typeof status.outputDir === 'string' ? status.outputDir : form.outputDir,
    recursive: status.recursive === true,
  };
  const format = typeof status.format === 'string' ? knownFormat(status.format.toLowerCase()) : null;
  if (format) next.format = format;
  if (typeof status.quality === 'number' && status.quality >= 1 && status.quality <= 100) {
    next.quality = Math.round(status.quality);
  }
  if (conflictPhrase(status.onConflict)) next.onConflict = status.onConflict as OnConflict;
  if (typeof status.processExisting === 'boolean') next.processExisting = status.processExisting;
  const schedule = scheduleFromStatus(status.schedule);
  if (schedule) next.schedule = inputFromSchedule(schedule);
  return next;
}

export interface LogEntryView {
  title: string;
  titleTip: string;
  detail: string;
  detailTip?: string;
  tone: 'success' | 'error' | 'skipped';
  iconLabel: 'Converted' | 'Failed' | 'Skipped';
}

export function logEntryView(event: WatchEvent, watchDir: string | null): LogEntryView {
  const aboutFolder =
    event.kind === 'error' && event.inputPath !== '' && !!watchDir && pathKey(event.inputPath) === pathKey(watchDir);
  const title = aboutFolder ? 'Watch folder' : event.inputPath ? fileNameOf(event.inputPath) : 'Unknown file';
  switch (event.kind) {
    case 'success': {
      const name = event.outputPath ? fileNameOf(event.outputPath) : 'converted';
      return {
        title,
        titleTip: event.inputPath,
        detail: `→ ${name} (${describeSavings(event.bytesSaved)})`,
        detailTip: event.outputPath,
        tone: 'success',
        iconLabel: 'Converted',
      };
    }
    case 'error':
      return { title, titleTip: event.inputPath, detail: friendlyError(event.error), tone: 'error', iconLabel: 'Failed' };
    default:
      return { title, titleTip: event.inputPath, detail: event.reason, tone: 'skipped', iconLabel: 'Skipped' };
  }
}

export function logTime(time: number): string {
  return new Date(time).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}
