import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { clearRenditionCache, loadRendition, renditionCacheSize, versionOf } from '../../src/thumbs/renditions';
import { Thumbnail } from '../../src/thumbs/Thumbnail';
import { deferred, flush, type FakeTransport } from '../support/fakeTransport';

function pendingPreviews(native: FakeTransport) {
  const replies: { args: Record<string, unknown>; reply: ReturnType<typeof deferred<string>> }[] = [];
  native.on('get_preview_image', (args) => {
    const reply = deferred<string>();
    replies.push({ args, reply });
    return reply.promise;
  });
  return replies;
}

describe('renditions', () => {
  it('makes at most three at a time, in the order asked', async ({ native }) => {
    const replies = pendingPreviews(native);
    const all = ['/a', '/b', '/c', '/d', '/e'].map((p) => loadRendition(p, 112));
    await flush();
    expect(replies.map((r) => r.args.path)).toEqual(['/a', '/b', '/c']);
    replies[1].reply.resolve('data:b');
    await flush();
    expect(replies.map((r) => r.args.path)).toEqual(['/a', '/b', '/c', '/d']);
    for (const r of replies) r.reply.resolve('data:x');
    await flush();
    replies[4].reply.resolve('data:e');
    await Promise.all(all);
  });

  it('shares a running request and keys the cache by size and version', async ({ native }) => {
    const replies = pendingPreviews(native);
    const a = loadRendition('/p.heic', 112);
    const b = loadRendition('/p.heic', 112);
    expect(a).toBe(b);
    loadRendition('/p.heic', 288);
    loadRendition('/p.heic', 112, 3);
    loadRendition('/p.heic', 112, 4);
    await flush();
    expect(replies).toHaveLength(3);
    for (const r of replies) r.reply.resolve('data:x');
    await flush();
    expect(replies.map((r) => r.args.maxDim)).toEqual([112, 288, 112, 112]);
    expect(versionOf('/asset/x?v=3')).toBe(3);
    expect(versionOf('/asset/x?a=1&v=42')).toBe(42);
    expect(versionOf('/asset/x?vv=2')).toBe(0);
  });

  it('never caches a large rendition or a failed one', async ({ native }) => {
    let calls = 0;
    native.on('get_preview_image', ({ path }) => {
      calls++;
      return path === '/bad' ? Promise.reject('Failed to decode image') : 'data:x';
    });
    await loadRendition('/p', 2048);
    await loadRendition('/p', 2048);
    await expect(loadRendition('/bad', 64)).rejects.toBe('Failed to decode image');
    await expect(loadRendition('/bad', 64)).rejects.toBe('Failed to decode image');
    expect(calls).toBe(4);
  });

  it('drops the least recently used of 401, and a rendition asked again moves to the recent end', async ({ native }) => {
    clearRenditionCache();
    native.on('get_preview_image', ({ path }) => `data:${path}`);
    for (let i = 0; i < 400; i++) await loadRendition(`/p${i}`, 64);
    await loadRendition('/p0', 64);
    await loadRendition('/p400', 64);
    expect(renditionCacheSize()).toBe(400);
    const before = native.callsOf('get_preview_image').length;
    await loadRendition('/p0', 64);
    expect(native.callsOf('get_preview_image').length).toBe(before);
    await loadRendition('/p1', 64);
    expect(native.callsOf('get_preview_image').length).toBe(before + 1);
  });
});

describe('Thumbnail', () => {
  async function mount(node: preact.VNode) {
    const host = document.createElement('div');
    document.body.append(host);
    await act(() => render(node, host));
    return host;
  }

  it('shows a PNG through the asset route and falls back to a rendition when it fails', async ({ native }) => {
    native.on('get_preview_image', 'data:image/png;base64,AAAA');
    const host = await mount(<Thumbnail path="/pics/a.png" alt="a" maxDim={112} />);
    const img = host.querySelector('img')!;
    expect(img.getAttribute('src')).toBe('/asset/%2Fpics%2Fa.png');
    expect(native.calls).toEqual([]);
    await act(() => void img.dispatchEvent(new Event('error')));
    await act(flush);
    expect(host.querySelector('img')!.getAttribute('src')).toBe('data:image/png;base64,AAAA');
    expect(native.callsOf('get_preview_image')[0].args).toEqual({ path: '/pics/a.png', maxDim: 112 });
  });

  it('never tries the asset route for a HEIC file, and says when no preview can be had', async ({ native }) => {
    const reply = deferred<string>();
    native.on('get_preview_image', () => reply.promise);
    const host = await mount(<Thumbnail path="/pics/a.HEIC" alt="a" maxDim={112} />);
    expect(host.querySelector('img')).toBeNull();
    expect(host.querySelector('[aria-label="Loading preview"]')).not.toBeNull();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await act(async () => {
      reply.reject('Failed to decode HEIF/HEIC frame');
      await flush();
    });
    expect(host.querySelector('[aria-label="No preview available"]')).not.toBeNull();
  });

  it('drops a rendition that arrives after the picture changed', async ({ native }) => {
    const replies = pendingPreviews(native);
    const host = document.createElement('div');
    document.body.append(host);
    await act(() => render(<Thumbnail path="/a.tif" alt="" maxDim={64} />, host));
    await act(() => render(<Thumbnail path="/b.png" alt="" maxDim={64} />, host));
    await act(async () => {
      replies[0].reply.resolve('data:old');
      await flush();
    });
    expect(host.querySelector('img')!.getAttribute('src')).toBe('/asset/%2Fb.png');
  });
});
