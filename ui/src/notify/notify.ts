// The one entry point for "work finished" announcements: a system notification when the
// window is not in front, and the chime when the user wants it.
import {
  isNotificationPermissionGranted,
  requestNotificationPermissionFromHost,
  showNotification,
} from '../bridge/host';
import { useSettingsStore } from '../store/settings';
import { playChime } from './chime';

export interface Notification {
  title: string;
  body?: string;
}

export type PermissionState = 'granted' | 'denied' | 'unknown' | 'unavailable';

const REPEAT_WINDOW_MS = 3000;

let last: { key: string; time: number } | null = null;
let unavailable = false;
let asked = false;
let answer: 'granted' | 'denied' | null = null;

export function resetNotifyMemory() {
  last = null;
  unavailable = false;
  asked = false;
  answer = null;
}

export async function notificationPermission(): Promise<PermissionState> {
  if (unavailable) return 'unavailable';
  if (answer) return answer;
  try {
    const granted = await isNotificationPermissionGranted();
    if (granted) return 'granted';
    return asked ? 'denied' : 'unknown';
  } catch (error) {
    console.warn('Notifications are not available:', error);
    unavailable = true;
    return 'unavailable';
  }
}

export async function requestNotificationPermission(): Promise<PermissionState> {
  if (unavailable) return 'unavailable';
  asked = true;
  try {
    answer = (await requestNotificationPermissionFromHost()) ? 'granted' : 'denied';
    return answer;
  } catch (error) {
    console.warn("Couldn't ask for notification permission:", error);
    unavailable = true;
    return 'unavailable';
  }
}

function windowFocused(): boolean {
  return document.visibilityState === 'visible' && document.hasFocus();
}

export async function notifyCompletion(notification: Notification): Promise<void> {
  try {
    const key = `${notification.title}\n${notification.body ?? ''}`;
    const now = Date.now();
    if (last && last.key === key && now - last.time < REPEAT_WINDOW_MS) return;
    last = { key, time: now };

    const settings = useSettingsStore.getState().settings;
    const show = settings ? settings.showNotifications !== false : true;
    const sound = settings ? settings.playSoundOnComplete === true : false;
    const focused = windowFocused();

    let permission: PermissionState = show ? await notificationPermission() : 'denied';
    const notify = show && !focused && (permission === 'granted' || permission === 'unknown');
    const ask = show && permission === 'unknown';

    if (sound) playChime();
    if (ask) permission = await requestNotificationPermission();
    if (notify && permission === 'granted') {
      await showNotification(notification.title, notification.body || undefined);
    }
  } catch (error) {
    console.error("Couldn't show the completion notification:", error);
  }
}
