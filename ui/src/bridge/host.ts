// Page-side calls of the host services: dialogs, opening with the system, notifications,
// and the window module, which is loaded on first use only.
import { invoke } from './transport';
import { HOST } from './hostNames';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

function frozen<T extends object>(options: T): Readonly<T> {
  const copy = { ...options } as Record<string, unknown>;
  if (Array.isArray(copy.filters)) {
    copy.filters = Object.freeze(
      (copy.filters as DialogFilter[]).map((f) => Object.freeze({ name: f.name, extensions: Object.freeze([...f.extensions]) })),
    );
  }
  return Object.freeze(copy) as Readonly<T>;
}

// Whether the page runs on Windows, whose wording and error codes differ.
export function hostIsWindows(): boolean {
  const agent = typeof navigator !== 'undefined' ? navigator.userAgent : '';
  return /windows|win32|win64/i.test(agent);
}

const textOrNull = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

// null when cancelled, else one path or a list of paths.
export async function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  const reply = await invoke<unknown>(HOST.dialogOpen, { ...frozen(options) });
  if (Array.isArray(reply)) {
    const paths = reply.filter((p): p is string => typeof p === 'string' && p !== '');
    return paths.length ? paths : null;
  }
  return textOrNull(reply);
}

export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return textOrNull(await invoke<unknown>(HOST.dialogSave, { ...frozen(options) }));
}

export async function openWithSystem(path: string, program?: string): Promise<void> {
  await invoke(HOST.openWithSystem, program ? { path, with: program } : { path });
}

export async function isNotificationPermissionGranted(): Promise<boolean> {
  return (await invoke<unknown>(HOST.notificationPermission)) === true;
}

// The host answers "granted", "denied" or a boolean.
export async function requestNotificationPermissionFromHost(): Promise<boolean> {
  const reply = await invoke<unknown>(HOST.notificationRequest);
  return reply === true || reply === 'granted';
}

export async function showNotification(title: string, body?: string): Promise<void> {
  await invoke(HOST.notificationShow, body ? { title, body } : { title });
}

export type WindowModule = typeof import('./window');

let windowModule: Promise<WindowModule> | null = null;

export function loadWindowModule(): Promise<WindowModule> {
  if (!windowModule) {
    windowModule = import('./window').catch((error) => {
      windowModule = null;
      throw error;
    });
  }
  return windowModule;
}
