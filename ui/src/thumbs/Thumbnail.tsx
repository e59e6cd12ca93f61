import clsx from 'clsx';
import { Image as ImageIcon, LoaderCircle } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useImageSource } from './useImageSource';

export interface ThumbnailProps {
  path: string;
  alt: string;
  maxDim: number;
  class?: string;
  preferPreview?: boolean;
  lazy?: boolean;
}

// Loads at once, or with `lazy` only once its box comes within 300 px of the visible area.
function useNearView(lazy: boolean) {
  const ref = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(() => !lazy || typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    if (near || !ref.current) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) {
          setNear(true);
          observer.disconnect();
        }
      },
      { rootMargin: '300px' },
    );
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [near]);
  return { ref, near };
}

export function Thumbnail({ path, alt, maxDim, class: extra, preferPreview = false, lazy = false }: ThumbnailProps) {
  const { ref, near } = useNearView(lazy);
  const { src, onError, loading, failed } = useImageSource(path, { maxDim, preferPreview, enabled: near });
  return (
    <div ref={ref} class={clsx('thumb', extra)}>
      {src && near ? (
        <img class="thumb-img" src={src} alt={alt} draggable={false} onError={onError} />
      ) : loading ? (
        <span class="thumb-spinner" role="img" aria-label="Loading preview">
          <LoaderCircle class="spin" aria-hidden="true" />
        </span>
      ) : failed ? (
        <span class="thumb-empty" role="img" aria-label="No preview available">
          <ImageIcon aria-hidden="true" />
        </span>
      ) : (
        <span class="thumb-empty" aria-hidden="true">
          <ImageIcon />
        </span>
      )}
    </div>
  );
}
