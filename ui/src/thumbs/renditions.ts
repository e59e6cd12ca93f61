// Renditions made by the native side for pictures the webview cannot show itself: three
// at a time page-wide, and the small ones remembered (400, least recently used first out).
import { converterApi } from '../bridge/commands';
import { createLimiter } from '../lib/limiter';

export const RENDITION_CACHE_LIMIT = 400;
export const RENDITION_CACHE_MAX_DIM = 512;

const queue = createLimiter(3);
const cache = new Map<string, Promise<string>>();

export function renditionQueue() {
  return queue;
}

export function clearRenditionCache() {
  cache.clear();
}

export function renditionCacheSize() {
  return cache.size;
}

export function loadRendition(path: string, maxDim: number, version = 0): Promise<string> {
  const cacheable = maxDim <= RENDITION_CACHE_MAX_DIM;
  const key = `${maxDim}|${version}|${path}`;
  if (cacheable) {
    const hit = cache.get(key);
    if (hit) {
      cache.delete(key);
      cache.set(key, hit);
      return hit;
    }
  }
  const request = queue(() => converterApi.getPreviewImage(path, maxDim));
  if (cacheable) {
    cache.set(key, request);
    request.catch(() => {
      if (cache.get(key) === request) cache.delete(key);
    });
    while (cache.size > RENDITION_CACHE_LIMIT) cache.delete(cache.keys().next().value!);
  }
  return request;
}

// The digits of a "v" query parameter of an asset URL; 0 without one.
export function versionOf(url: string | null | undefined): number {
  const match = /[?&]v=(\d+)/.exec(url ?? '');
  return match ? Number(match[1]) : 0;
}
