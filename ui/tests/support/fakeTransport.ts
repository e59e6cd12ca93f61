// A stand-in for the native side: answers commands from handlers and delivers events.
import type { EventHandler, Transport, Unlisten } from '../../src/bridge/transport';
import type { BatchSummary } from '../../src/bridge/types';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Handler = (args: Record<string, any>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeTransport implements Transport {
  calls: Call[] = [];
  private handlers = new Map<string, Handler>();
  private listeners = new Map<string, Set<EventHandler>>();

  // A handler's return value is the reply; throwing a string (or returning a rejected
  // promise) is the failure text.
  on(cmd: string, handler: Handler): this;
  on(cmd: string, reply: unknown): this;
  on(cmd: string, handler: unknown) {
    this.handlers.set(cmd, typeof handler === 'function' ? (handler as Handler) : () => handler);
    return this;
  }

  async invoke(cmd: string, args: Record<string, unknown>) {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Unknown command: ${cmd}`;
    return handler(args);
  }

  async listen(event: string, handler: EventHandler): Promise<Unlisten> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const entry: EventHandler = (p) => handler(p);
    set.add(entry);
    return () => this.listeners.get(event)?.delete(entry);
  }

  assetUrl(path: string) {
    return `/asset/${encodeURIComponent(path)}`;
  }

  emit(event: string, payload: unknown) {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string) {
    return this.listeners.get(event)?.size ?? 0;
  }

  callsOf(cmd: string) {
    return this.calls.filter((c) => c.cmd === cmd);
  }
}

// A promise with its resolve and reject in hand, for replies that come later.
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const flush = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

// The native side's reply to a batch: nothing done, unless the test says otherwise.
export const batchSummary = (over: Partial<BatchSummary> = {}): BatchSummary => ({
  successful: [],
  failed: [],
  skipped: [],
  totalOriginalSize: 0,
  totalNewSize: 0,
  totalBytesSaved: 0,
  totalDurationMs: 0,
  cancelled: false,
  trashed: 0,
  ...over,
});
