// Gathers watch-folder results into one notification: sent after 4 s without news, or
// after 60 s at the latest while results keep coming.
import type { WatchEvent } from '../bridge/types';
import { baseName } from '../rules/paths';
import { notifyCompletion, type Notification } from './notify';

export const WATCH_QUIET_MS = 4000;
export const WATCH_LONGEST_MS = 60000;

const images = (n: number) => (n === 1 ? '1 image' : `${n} images`);

export function watchTallyNotification(converted: number, failed: number, lastOutputName: string | null): Notification | null {
  if (converted > 0) {
    const title = `Watch folder: ${images(converted)} converted`;
    if (failed > 0) return { title, body: `${images(failed)} couldn't be converted. Open Korvane to see why.` };
    if (converted === 1 && lastOutputName) return { title, body: `${lastOutputName} is ready.` };
    if (lastOutputName) return { title, body: `The newest is ${lastOutputName}.` };
    return { title };
  }
  if (failed > 0) return { title: `Watch folder: ${images(failed)} couldn't be converted`, body: 'Open Korvane to see why.' };
  return null;
}

export class WatchNotifier {
  private converted = 0;
  private failed = 0;
  private lastOutputName: string | null = null;
  private quiet: ReturnType<typeof setTimeout> | null = null;
  private longest: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly send: (n: Notification) => unknown = notifyCompletion) {}

  add(event: WatchEvent) {
    if (event.kind === 'success') {
      this.converted += 1;
      if (event.outputPath) this.lastOutputName = baseName(event.outputPath);
    } else if (event.kind === 'error') {
      this.failed += 1;
    } else {
      return;
    }
    if (this.quiet) clearTimeout(this.quiet);
    this.quiet = setTimeout(() => this.flush(), WATCH_QUIET_MS);
    if (!this.longest) this.longest = setTimeout(() => this.flush(), WATCH_LONGEST_MS);
  }

  flush() {
    const notification = watchTallyNotification(this.converted, this.failed, this.lastOutputName);
    this.cancel();
    if (notification) void this.send(notification);
  }

  cancel() {
    if (this.quiet) clearTimeout(this.quiet);
    if (this.longest) clearTimeout(this.longest);
    this.quiet = null;
    this.longest = null;
    this.converted = 0;
    this.failed = 0;
    this.lastOutputName = null;
  }
}

export const watchNotifier = new WatchNotifier((n) => notifyCompletion(n));
