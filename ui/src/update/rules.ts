// The update flow's rules: the transition table of the offered update, and the texts and
// sentences made from check replies, progress and failures.
import type { UpdateCheck } from '../bridge/types';
import { classifyOsError } from '../bridge/errors';
import { VENDOR_SITE } from '../config';

export type UpdatePhase = 'idle' | 'available' | 'downloading' | 'installing' | 'failed';

export interface UpdateState {
  phase: UpdatePhase;
  info: UpdateCheck | null;
  dismissed: boolean;
  downloaded: number;
  total: number | null;
  error: string | null;
}

export type UpdateAction =
  | { type: 'checked'; result: UpdateCheck | null | undefined }
  | { type: 'dismiss' }
  | { type: 'start' }
  | { type: 'progress'; downloaded?: unknown; total?: unknown }
  | { type: 'installed' }
  | { type: 'fail'; message: string };

export const INITIAL_UPDATE: Readonly<UpdateState> = Object.freeze({
  phase: 'idle',
  info: null,
  dismissed: false,
  downloaded: 0,
  total: null,
  error: null,
});

export const INSTALL_FAILED = "The update couldn't be installed.";
export const WAITING_FOR_CONVERSION =
  'A conversion is still running. The update can be installed as soon as it has finished — press the button again then.';

export function isOffered(check: UpdateCheck | null | undefined): check is UpdateCheck & { newVersion: string } {
  return !!check && check.available === true && typeof check.newVersion === 'string' && check.newVersion !== '';
}

export function isBusy(state: UpdateState): boolean {
  return state.phase === 'downloading' || state.phase === 'installing';
}

const counts = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0;

// An action not allowed in the state leaves the very same state.
export function updateReducer(state: UpdateState, action: UpdateAction): UpdateState {
  switch (action.type) {
    case 'checked': {
      if (isBusy(state)) return state;
      const result = action.result;
      if (!isOffered(result)) return { ...INITIAL_UPDATE };
      const same = state.info?.newVersion === result.newVersion;
      return { phase: 'available', info: result, dismissed: same && state.dismissed, downloaded: 0, total: null, error: null };
    }
    case 'dismiss':
      if (state.phase !== 'available' && state.phase !== 'failed') return state;
      return { ...state, phase: 'available', dismissed: true, error: null, downloaded: 0, total: null };
    case 'start':
      if (!state.info || (state.phase !== 'available' && state.phase !== 'failed')) return state;
      return { ...state, phase: 'downloading', dismissed: false, downloaded: 0, total: null, error: null };
    case 'progress': {
      if (state.phase !== 'downloading') return state;
      const downloaded = counts(action.downloaded) ? Math.max(state.downloaded, action.downloaded) : state.downloaded;
      const total = counts(action.total) && action.total > 0 ? action.total : state.total;
      const phase = total !== null && downloaded >= total ? 'installing' : 'downloading';
      return { ...state, downloaded, total, phase };
    }
    case 'installed':
      return state.phase === 'downloading' ? { ...state, phase: 'installing' } : state;
    case 'fail':
      if (!isBusy(state)) return state;
      return { ...state, phase: 'failed', error: action.message.trim() !== '' ? action.message : INSTALL_FAILED };
    default:
      return state;
  }
}

export function bannerVisible(state: UpdateState): boolean {
  if (state.phase === 'idle' || !state.info) return false;
  return state.phase === 'available' ? !state.dismissed : true;
}

export function downloadPercent(state: Pick<UpdateState, 'downloaded' | 'total'>): number | null {
  if (state.total === null || !(state.total > 0)) return null;
  return Math.min(100, Math.max(0, (state.downloaded / state.total) * 100));
}

export function vendorHost(site: string = VENDOR_SITE): string {
  try {
    return new URL(site).host;
  } catch {
    return site;
  }
}

// A long local date for a text that begins with YYYY-MM-DD, else null.
export function releaseDateText(date: string | null | undefined, locale?: string): string | null {
  if (typeof date !== 'string') return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(date.trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const local = new Date(year, month - 1, day);
  local.setFullYear(year);
  if (local.getFullYear() !== year || local.getMonth() !== month - 1 || local.getDate() !== day) return null;
  return local.toLocaleDateString(locale, { year: 'numeric', month: 'long', day: 'numeric' });
}

export function availableText(info: Pick<UpdateCheck, 'newVersion' | 'currentVersion'>): string {
  let text = `Korvane ${info.newVersion ?? ''} is available.`;
  if (info.currentVersion) text += ` You have ${info.currentVersion}.`;
  return text.replace(/\s+\./g, '.');
}

const NETWORK = [
  'error sending request',
  'dns error',
  'timed out',
  'timeout',
  'connection refused',
  'connection reset',
  'connection closed',
  'network',
  'offline',
  'unreachable',
  'could not resolve',
  // libcurl's words for a connection that could not be made at all.
  'failed to connect',
  "couldn't connect",
];
const SIGNATURE = ['signature', 'minisign', 'public key', 'pubkey'];

const mentions = (text: string, words: readonly string[]) => {
  const lower = text.toLowerCase();
  return words.some((w) => lower.includes(w));
};

const withoutErrorWord = (message: string) => String(message ?? '').replace(/^\s*error:\s*/i, '').trim();

export function checkFailureSentence(message: string, host: string = vendorHost()): string {
  const text = withoutErrorWord(message);
  if (mentions(text, NETWORK)) {
    return `Couldn't check for updates — ${host} can't be reached right now. Check your internet connection and try again.`;
  }
  if (mentions(text, SIGNATURE)) return "Couldn't check for updates — the update information couldn't be verified. Try again later.";
  const rest = text.replace(/^update check failed:\s*/i, '').trim();
  return rest ? `Couldn't check for updates: ${rest}` : "Couldn't check for updates.";
}

// The class of the message's operating-system code alone, read as this host reads it.
function osCodeClass(text: string) {
  const code = /\(os error -?\d+\)/i.exec(text);
  return code ? classifyOsError(code[0]) : null;
}

export function installFailureSentence(message: string): string {
  const full = withoutErrorWord(message);
  if (full === '') return INSTALL_FAILED;
  const rest = full.replace(
    /^(?:the update could not be downloaded or verified, so nothing was changed:|the update could not be installed:)\s*/i,
    '',
  );
  if (mentions(rest, NETWORK)) return "The update couldn't be downloaded. Check your internet connection and try again.";
  if (mentions(rest, SIGNATURE)) return "The downloaded update couldn't be verified, so it was not installed.";
  if (mentions(rest, ['no space left', 'not enough space on the disk']) || osCodeClass(rest) === 'diskFull') {
    return "There isn't enough free disk space to download the update.";
  }
  if (mentions(rest, ['access is denied', 'permission denied']) || osCodeClass(rest) === 'denied') {
    return "The update was downloaded but the installer wasn't allowed to run.";
  }
  return full;
}
