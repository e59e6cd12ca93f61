import { describe, expect, it } from 'vitest';
import { socketTransport } from '../../src/bridge/transport';
import { integrationApi } from '../../src/bridge/commands';
import { flush } from '../support/fakeTransport';

class FakeSocket {
  sent: unknown[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(readonly url: string) {}
  send(text: string) {
    this.sent.push(JSON.parse(text));
  }
  receive(message: unknown) {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }
}

describe('the development host channel', () => {
  it('matches replies to calls by id and delivers events', async () => {
    const sockets: FakeSocket[] = [];
    const t = socketTransport('ws://h/ipc', (u) => {
      const s = new FakeSocket(u);
      sockets.push(s);
      return s as unknown as WebSocket;
    });
    const got: unknown[] = [];
    const unlisten = await t.listen('open-files', (p) => got.push(p));
    const a = t.invoke('get_settings', {});
    const b = t.invoke('pause_conversion', {});
    sockets[0].onopen!();
    await flush();
    expect(sockets).toHaveLength(1);
    expect(sockets[0].sent).toEqual([
      { id: 1, cmd: 'get_settings', args: {} },
      { id: 2, cmd: 'pause_conversion', args: {} },
    ]);
    sockets[0].receive({ id: 2, ok: null });
    sockets[0].receive('not json');
    sockets[0].receive({ event: 'open-files', payload: ['/a.png'] });
    sockets[0].receive({ id: 1, err: 'Failed to read settings' });
    await expect(b).resolves.toBeNull();
    await expect(a).rejects.toBe('Failed to read settings');
    unlisten();
    sockets[0].receive({ event: 'open-files', payload: ['/b.png'] });
    expect(got).toEqual([['/a.png']]);
  });

  it('rejects calls in flight when the socket closes, and connects again', async () => {
    const sockets: FakeSocket[] = [];
    const t = socketTransport('ws://h/ipc', (u) => {
      const s = new FakeSocket(u);
      sockets.push(s);
      return s as unknown as WebSocket;
    });
    const a = t.invoke('convert_batch', {});
    sockets[0].onopen!();
    await flush();
    sockets[0].onclose!();
    await expect(a).rejects.toMatch(/connection to Korvane was lost/);
    const b = t.invoke('get_settings', {});
    sockets[1].onopen!();
    await flush();
    sockets[1].receive({ id: 2, ok: { theme: 'dark' } });
    await expect(b).resolves.toEqual({ theme: 'dark' });
  });
});

describe('reply checks', () => {
  it('refuses a shell-extension reply of the wrong shape', async ({ native }) => {
    native.on('get_shell_extension_status', { available: false, registered: false, extra: 1 });
    await expect(integrationApi.getShellExtensionStatus()).resolves.toEqual({ available: false, registered: false });
    native.on('set_shell_extension', { available: 'no' });
    await expect(integrationApi.setShellExtension(true)).rejects.toBe(
      "The app didn't say whether the right-click menu is available.",
    );
  });
});

describe('the window bridge', () => {
  it('unwraps events, passes rejections as text and turns paths into asset addresses', async () => {
    const handlers: ((m: unknown) => void)[] = [];
    window.__KORVANE__ = {
      invoke: (cmd) => (cmd === 'bad' ? Promise.reject(new Error('boom')) : Promise.resolve({ cmd })),
      listen: (_event, handler) => {
        handlers.push(handler);
        return () => {};
      },
      convertFileSrc: (p) => `asset://localhost/${encodeURIComponent(p)}`,
    };
    const { setTransport, invoke, listen, assetUrl } = await import('../../src/bridge/transport');
    setTransport(null);
    try {
      const got: unknown[] = [];
      await listen('open-files', (p) => got.push(p));
      handlers[0]({ event: 'open-files', payload: ['/a.png'] });
      expect(got).toEqual([['/a.png']]);
      await expect(invoke('get_settings')).resolves.toEqual({ cmd: 'get_settings' });
      await expect(invoke('bad')).rejects.toBe('boom');
      expect(assetUrl('/a b.png')).toBe('asset://localhost/%2Fa%20b.png');
    } finally {
      delete window.__KORVANE__;
      setTransport(null);
    }
  });
});
