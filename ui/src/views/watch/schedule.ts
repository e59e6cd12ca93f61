// The watch schedule as the form edits it, its checks, and its wording.
import type { WatchSchedule } from '../../bridge/types';

export const SHORTEST_INTERVAL = 1;
export const LONGEST_INTERVAL = 1440;
export const DEFAULT_INTERVAL = 15;
export const DEFAULT_DAILY_TIME = '09:00';

export type ScheduleKind = 'live' | 'interval' | 'daily';

// Both the minutes and the time are kept while another kind is chosen, so switching loses nothing.
export interface ScheduleInput {
  kind: ScheduleKind;
  minutes: string;
  time: string;
}

export function defaultScheduleInput(): ScheduleInput {
  return { kind: 'live', minutes: String(DEFAULT_INTERVAL), time: DEFAULT_DAILY_TIME };
}

const TIME_OF_DAY = /^(\d{1,2}):(\d{2})(?::\d{2}(?:\.\d+)?)?$/;

export function normalizeTimeOfDay(text: string): string | null {
  const match = TIME_OF_DAY.exec(String(text ?? '').trim());
  if (!match) return null;
  const hours = Number(match[1]);
  if (hours > 23 || Number(match[2]) > 59) return null;
  return `${String(hours).padStart(2, '0')}:${match[2]}`;
}

export type ScheduleCheck = { ok: true; schedule: WatchSchedule } | { ok: false; message: string };

export function checkScheduleInput(input: ScheduleInput): ScheduleCheck {
  switch (input.kind) {
    case 'live':
      return { ok: true, schedule: { kind: 'live' } };
    case 'interval': {
      const text = String(input.minutes ?? '').trim();
      if (text === '') return { ok: false, message: 'Enter how many minutes to wait between checks.' };
      if (!/^[0-9]+$/.test(text)) return { ok: false, message: 'Minutes must be a whole number, for example 15.' };
      const minutes = Number(text);
      if (minutes < SHORTEST_INTERVAL) return { ok: false, message: `The shortest wait is ${SHORTEST_INTERVAL} minute.` };
      if (minutes > LONGEST_INTERVAL) {
        return {
          ok: false,
          message: `The longest wait is ${LONGEST_INTERVAL} minutes (one day). For once a day, choose \u201cDaily\u201d.`,
        };
      }
      return { ok: true, schedule: { kind: 'interval', minutes } };
    }
    case 'daily': {
      const time = normalizeTimeOfDay(input.time);
      return time
        ? { ok: true, schedule: { kind: 'daily', time } }
        : { ok: false, message: 'Choose the time of day to check the folder.' };
    }
    default:
      return { ok: false, message: 'Choose when the folder should be checked.' };
  }
}

// The schedule of a status, which comes from outside: anything unreadable gives null.
export function scheduleFromStatus(value: unknown): WatchSchedule | null {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (v.kind === 'live') return { kind: 'live' };
  if (v.kind === 'interval' && Number.isInteger(v.minutes) && (v.minutes as number) >= 1) {
    return { kind: 'interval', minutes: v.minutes as number };
  }
  if (v.kind === 'daily' && typeof v.time === 'string') {
    const time = normalizeTimeOfDay(v.time);
    if (time) return { kind: 'daily', time };
  }
  return null;
}

export function inputFromSchedule(schedule: WatchSchedule | null): ScheduleInput {
  const input = defaultScheduleInput();
  if (schedule?.kind === 'interval') return { ...input, kind: 'interval', minutes: String(schedule.minutes) };
  if (schedule?.kind === 'daily') return { ...input, kind: 'daily', time: schedule.time };
  return input;
}

// A moment's local time of day: the hour as a plain number, the minutes as two digits.
export function clockText(moment: Date): string {
  return moment.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

export function describeSchedule(schedule: WatchSchedule | null): string {
  if (!schedule || schedule.kind === 'live') return 'as files arrive';
  if (schedule.kind === 'interval') {
    const minutes = schedule.minutes;
    if (minutes === 1) return 'every minute';
    if (minutes % 60 === 0) return minutes === 60 ? 'every hour' : `every ${minutes / 60} hours`;
    return `every ${minutes} minutes`;
  }
  const time = normalizeTimeOfDay(schedule.time);
  if (!time) return `every day at ${schedule.time}`;
  const at = new Date();
  at.setHours(Number(time.slice(0, 2)), Number(time.slice(3)), 0, 0);
  return `every day at ${clockText(at)}`;
}

const DAY_MS = 86_400_000;

function localMidnight(moment: Date): number {
  return new Date(moment.getFullYear(), moment.getMonth(), moment.getDate()).getTime();
}

export function describeNextCheck(nextRunAt: unknown, now: Date): string | null {
  if (typeof nextRunAt !== 'string' || nextRunAt === '') return null;
  const moment = new Date(nextRunAt);
  if (Number.isNaN(moment.getTime())) return null;
  if (moment.getTime() <= now.getTime()) return 'any moment now';
  // Days around a daylight-saving change are 23 or 25 hours long, hence the rounding.
  const days = Math.round((localMidnight(moment) - localMidnight(now)) / DAY_MS);
  const clock = clockText(moment);
  if (days === 0) return `today at ${clock}`;
  if (days === 1) return `tomorrow at ${clock}`;
  const date = moment.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
  return `${date} at ${clock}`;
}
