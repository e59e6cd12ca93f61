// Which address shows a picture: the file itself through the asset route when the webview
// can decode it, else (or once that fails) a rendition made by the native side.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { assetUrl } from '../bridge/transport';
import { needsPreview } from '../rules/paths';
import { loadRendition, versionOf } from './renditions';

export interface ImageSourceOptions {
  maxDim: number;
  url?: string | null;
  preferPreview?: boolean;
  enabled?: boolean;
}

export interface ImageSource {
  src: string | undefined;
  onError: () => void;
  loading: boolean;
  failed: boolean;
  isPreview: boolean;
}

interface SourceState {
  key: string;
  mode: 'direct' | 'preview';
  data: string | null;
  failed: boolean;
}

function freshState(key: string, path: string | null | undefined, preferPreview: boolean): SourceState {
  const preview = !!path && (preferPreview || needsPreview(path));
  return { key, mode: preview ? 'preview' : 'direct', data: null, failed: false };
}

export function useImageSource(path: string | null | undefined, options: ImageSourceOptions): ImageSource {
  const { maxDim, url = null, preferPreview = false, enabled = true } = options;
  const key = `${path ?? ''}|${url ?? ''}|${maxDim}|${preferPreview ? 1 : 0}`;
  const [stored, setStored] = useState<SourceState>(() => freshState(key, path, preferPreview));
  const current = stored.key === key ? stored : freshState(key, path, preferPreview);
  const update = useCallback(
    (change: (s: SourceState) => SourceState) =>
      setStored((s) => change(s.key === key ? s : freshState(key, path, preferPreview))),
    [key, path, preferPreview],
  );

  const loading = enabled && !!path && current.mode === 'preview' && !current.data && !current.failed;

  useEffect(() => {
    if (!loading || !path) return;
    let alive = true;
    loadRendition(path, maxDim, versionOf(url)).then(
      (data) => {
        if (alive) update((s) => ({ ...s, data }));
      },
      (error) => {
        if (!alive) return;
        console.warn('Preview unavailable for', path, error);
        update((s) => ({ ...s, failed: true }));
      },
    );
    return () => {
      alive = false;
    };
  }, [loading, key]); // eslint-disable-line react-hooks/exhaustive-deps

  const onError = useCallback(
    () => update((s) => (s.mode === 'direct' && path ? { ...s, mode: 'preview' } : { ...s, failed: true })),
    [update, path],
  );

  let src: string | undefined;
  if (!current.failed) {
    if (current.mode === 'preview') src = current.data ?? undefined;
    else if (url) src = url;
    else if (path) src = assetUrl(path);
  }
  return { src, onError, loading, failed: current.failed, isPreview: current.mode === 'preview' };
}
