// The one channel to the native side. In the desktop window an injected script defines
// window.__KORVANE__; anywhere else the page talks to the development host over one
// WebSocket on its own origin (one socket, so pause and cancel never queue behind a batch).

export type Unlisten = () => void;
export type EventHandler = (payload: unknown) => void;

export interface KorvaneBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Unlisten | Promise<Unlisten>;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __KORVANE__?: KorvaneBridge;
  }
}

export interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
  assetUrl(path: string): string;
}

// Rejections always carry text, whatever the channel threw.
export function failureText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  if (value && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message;
  }
  try {
    return String(value);
  } catch {
    return 'Unknown error';
  }
}

function eventPayload(event: string, message: unknown): unknown {
  if (message && typeof message === 'object' && !Array.isArray(message)) {
    const m = message as { event?: unknown; payload?: unknown };
    if (m.event === event && 'payload' in m) return m.payload;
  }
  return message;
}

function windowTransport(bridge: KorvaneBridge): Transport {
  return {
    invoke: (cmd, args) =>
      Promise.resolve()
        .then(() => bridge.invoke(cmd, args))
        .catch((failure) => Promise.reject(failureText(failure))),
    listen: async (event, handler) => {
      // The window hands each listener {event, payload}.
      const unlisten = await bridge.listen(event, (message) => handler(eventPayload(event, message)));
      return typeof unlisten === 'function' ? unlisten : () => {};
    },
    assetUrl: (path) => bridge.convertFileSrc(path),
  };
}

const CLOSED = 'The connection to Korvane was lost. Reload the page and try again.';

interface Pending {
  resolve(value: unknown): void;
  reject(reason: string): void;
}

export function socketTransport(url: string, makeSocket = (u: string) => new WebSocket(u)): Transport {
  let socket: WebSocket | null = null;
  let opened: Promise<WebSocket> | null = null;
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<EventHandler>>();

  function deliver(event: string, payload: unknown) {
    for (const handler of [...(listeners.get(event) ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`Listener of ${event} failed:`, error);
      }
    }
  }

  function onMessage(text: unknown) {
    if (typeof text !== 'string') return;
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (!message || typeof message !== 'object') return;
    const m = message as Record<string, unknown>;
    if (typeof m.event === 'string') {
      deliver(m.event, m.payload ?? null);
      return;
    }
    if (typeof m.id !== 'number') return;
    const call = pending.get(m.id);
    if (!call) return;
    pending.delete(m.id);
    if ('err' in m) call.reject(failureText(m.err));
    else call.resolve(m.ok ?? null);
  }

  function connect(): Promise<WebSocket> {
    if (opened) return opened;
    opened = new Promise<WebSocket>((resolve, reject) => {
      const ws = makeSocket(url);
      socket = ws;
      ws.onopen = () => resolve(ws);
      ws.onmessage = (e) => onMessage(e.data);
      ws.onclose = () => {
        if (socket === ws) {
          socket = null;
          opened = null;
        }
        reject(CLOSED);
        for (const call of pending.values()) call.reject(CLOSED);
        pending.clear();
      };
    });
    return opened;
  }

  return {
    async invoke(cmd, args) {
      const ws = await connect();
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          ws.send(JSON.stringify({ id, cmd, args }));
        } catch (error) {
          pending.delete(id);
          reject(failureText(error));
        }
      });
    },
    async listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      // Wrap so that the same handler listening twice needs two unlistens.
      const entry: EventHandler = (payload) => handler(payload);
      set.add(entry);
      // Events only flow over an open socket.
      connect().catch(() => {});
      return () => {
        listeners.get(event)?.delete(entry);
      };
    },
    assetUrl: (path) => `/asset/${encodeURIComponent(path)}`,
  };
}

let current: Transport | null = null;

export function transport(): Transport {
  if (current) return current;
  const bridge = typeof window !== 'undefined' ? window.__KORVANE__ : undefined;
  if (bridge) current = windowTransport(bridge);
  else {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    current = socketTransport(`${scheme}//${location.host}/ipc`);
  }
  return current;
}

// Tests put their own channel in place.
export function setTransport(next: Transport | null) {
  current = next;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  let t: Transport;
  try {
    t = transport();
  } catch (error) {
    return Promise.reject(failureText(error));
  }
  return t.invoke(cmd, args) as Promise<T>;
}

export function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  try {
    return transport().listen(event, handler);
  } catch (error) {
    return Promise.reject(failureText(error));
  }
}

export function assetUrl(path: string): string {
  return transport().assetUrl(path);
}
