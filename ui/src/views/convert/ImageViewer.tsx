// The picture area of the Convert view: the original, the preview of the result or the saved
// output, and both side by side under a divider; with fit, zoom steps and full screen.
import clsx from 'clsx';
import { Columns2, Expand, Image as ImageIcon, LoaderCircle, Shrink, ZoomIn, ZoomOut } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { describeSizeChange, formatBytes, formatPercent } from '../../bridge/format';
import { useConversionStore, useImageStore } from '../../store/conversion';
import { previewKey, usePreviewStore } from '../../store/preview';
import { useUIStore } from '../../store/ui';
import { useImageSource } from '../../thumbs/useImageSource';
import { CompareSlider } from './CompareSlider';
import {
  availableArea,
  displaySize,
  shownSize,
  viewerScale,
  zoomIn,
  zoomOut,
  zoomText,
  type Size,
} from './viewerMath';

export const RENDITION_MAX_DIM = 2048;

type Mode = 'original' | 'preview' | 'compare';

interface Natural {
  src: string;
  size: Size;
}

function useAreaSize(ref: { current: HTMLElement | null }): Size | null {
  const [area, setArea] = useState<Size | null>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const next = availableArea({ width: el.clientWidth, height: el.clientHeight });
      if (next) setArea((a) => (a && a.width === next.width && a.height === next.height ? a : next));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref.current]);
  return area;
}

export function ImageViewer() {
  const image = useImageStore((s) => s.currentImage);
  const comparisonUrl = useImageStore((s) => s.comparisonUrl);
  const comparisonPath = useImageStore((s) => s.comparisonPath);
  const options = useConversionStore((s) => s.options);
  const lastResult = useConversionStore((s) => s.lastResult);
  const preview = usePreviewStore();
  const rootRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLDivElement>(null);
  const area = useAreaSize(areaRef);

  const [mode, setMode] = useState<Mode>('original');
  const [fit, setFit] = useState(true);
  const [zoom, setZoom] = useState(1);
  const [fullscreen, setFullscreen] = useState(false);
  const [originalNatural, setOriginalNatural] = useState<Natural | null>(null);
  const [convertedNatural, setConvertedNatural] = useState<Natural | null>(null);
  const [failedDataUrl, setFailedDataUrl] = useState<string | null>(null);

  const path = image?.path ?? null;
  const key = image ? previewKey(image.path, options) : null;
  const previewCounts = key !== null && preview.key === key;
  const readyPreview = previewCounts && preview.status === 'ready' ? preview.preview : null;
  const previewLoading = previewCounts && preview.status === 'loading';

  useEffect(() => {
    setMode('original');
    setFit(true);
  }, [path]);
  const firstReady = useRef(preview.readyCount);
  useEffect(() => {
    if (preview.readyCount !== firstReady.current) setMode('compare');
  }, [preview.readyCount]);
  useEffect(() => {
    const onChange = () => setFullscreen(!!document.fullscreenElement);
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }, []);

  const original = useImageSource(path, { maxDim: RENDITION_MAX_DIM });
  const saved = useImageSource(readyPreview ? null : comparisonPath, { maxDim: RENDITION_MAX_DIM, url: comparisonUrl });
  const dataUrl = readyPreview?.dataUrl ?? null;
  const converted = readyPreview
    ? { src: dataUrl === failedDataUrl ? undefined : dataUrl!, failed: dataUrl === failedDataUrl, onError: () => setFailedDataUrl(dataUrl) }
    : comparisonUrl
      ? { src: saved.src, failed: saved.failed, onError: saved.onError }
      : null;
  const hasConverted = !!converted;
  const shownMode: Mode = hasConverted ? mode : 'original';

  if (!image) {
    return (
      <div class="viewer viewer-empty">
        <ImageIcon aria-hidden="true" />
        <p class="viewer-empty-title">No image selected</p>
        <p>Drop an image or click Browse to get started</p>
      </div>
    );
  }

  const originalSize =
    originalNatural && originalNatural.src === original.src ? displaySize(originalNatural.size, image) : null;
  const convertedExpected = readyPreview
    ? { width: readyPreview.width, height: readyPreview.height }
    : lastResult && lastResult.outputPath === comparisonPath
      ? { width: lastResult.width, height: lastResult.height }
      : null;
  const convertedSize =
    converted && convertedNatural && convertedNatural.src === converted.src
      ? displaySize(convertedNatural.size, convertedExpected)
      : null;
  const base = shownMode === 'preview' ? convertedSize : originalSize;
  const scale = viewerScale(base, area ?? { width: 0, height: 0 }, fit, zoom);
  const shown = base ? shownSize(base, scale) : null;
  const sizeStyle = shown
    ? { width: `${shown.width}px`, height: `${shown.height}px`, maxWidth: 'none' }
    : area
      ? { maxWidth: `${area.width}px`, maxHeight: `${area.height}px` }
      : { maxWidth: '100%', maxHeight: '100%' };

  const readNatural = (setter: (n: Natural) => void) => (event: Event) => {
    const img = event.currentTarget as HTMLImageElement;
    if (img.naturalWidth > 0 && img.naturalHeight > 0) {
      setter({ src: img.getAttribute('src') ?? '', size: { width: img.naturalWidth, height: img.naturalHeight } });
    }
  };
  const onOriginalLoad = readNatural(setOriginalNatural);
  const onConvertedLoad = readNatural(setConvertedNatural);

  const convertedAlt = `${image.name} (${readyPreview ? 'preview' : 'converted'})`;
  const failed =
    shownMode === 'original'
      ? original.failed
      : shownMode === 'preview'
        ? !!converted?.failed
        : original.failed || !!converted?.failed;
  const wantsConverted = shownMode === 'preview' || (shownMode === 'compare' && !!original.src);
  const pending = wantsConverted ? !converted?.src : !original.src;

  const zoomBy = (step: (s: number) => number) => {
    setZoom(step(scale));
    setFit(false);
  };
  const toggleFullscreen = async () => {
    try {
      if (document.fullscreenElement) await document.exitFullscreen();
      else await rootRef.current!.requestFullscreen();
    } catch {
      useUIStore.getState().setNotice({
        tone: 'error',
        message: "Couldn't switch to full screen. Try again, or use the zoom buttons instead.",
      });
    }
  };

  let body;
  if (failed) {
    body = (
      <div class="viewer-message">
        <ImageIcon aria-hidden="true" />
        <p class="viewer-empty-title">No preview available</p>
        <p>
          {shownMode === 'original'
            ? 'This file can\'t be shown here, but it can still be converted.'
            : readyPreview
              ? "The preview can't be shown here. Converting the image still works."
              : "The converted file can't be shown here. Use “Open folder” to view it."}
        </p>
      </div>
    );
  } else if (pending) {
    body = (
      <div class="viewer-message">
        <LoaderCircle class="spin" aria-hidden="true" />
        <p>Preparing preview…</p>
      </div>
    );
  } else if (shownMode === 'compare' && original.src && converted?.src) {
    body = (
      <CompareSlider
        before={{ src: original.src, alt: `${image.name} (original)`, onError: original.onError, onLoad: onOriginalLoad }}
        after={{ src: converted.src, alt: convertedAlt, onError: converted.onError, onLoad: onConvertedLoad }}
        width={shown?.width}
        height={shown?.height}
        afterLabel={readyPreview ? 'Preview — not saved' : 'Converted'}
      />
    );
  } else if (shownMode === 'preview' && converted?.src) {
    body = (
      <img class="viewer-img" src={converted.src} alt={convertedAlt} draggable={false} style={sizeStyle} onError={converted.onError} onLoad={onConvertedLoad} />
    );
  } else {
    body = (
      <img class="viewer-img" src={original.src} alt={image.name} draggable={false} style={sizeStyle} onError={original.onError} onLoad={onOriginalLoad} />
    );
  }

  const previewTitle = readyPreview
    ? 'View the preview of the result (not saved)'
    : comparisonUrl
      ? 'View converted image'
      : 'Press “Preview result”, or convert the image, to see the result here';
  const compareTitle = readyPreview
    ? 'Compare the original with the preview of the result'
    : comparisonUrl
      ? 'Compare original vs converted'
      : 'Press “Preview result”, or convert the image, to compare';
  const percent = zoomText(scale);

  return (
    <div ref={rootRef} class="viewer">
      <div class="viewer-toolbar">
        <div role="tablist" aria-label="Image preview view mode" class="viewer-tabs">
          <Tab id="original" mode={shownMode} onSelect={setMode} enabled>
            Original
          </Tab>
          <Tab id="preview" mode={shownMode} onSelect={setMode} enabled={hasConverted} title={previewTitle}>
            Preview
          </Tab>
          <Tab id="compare" mode={shownMode} onSelect={setMode} enabled={hasConverted} title={compareTitle}>
            <Columns2 aria-hidden="true" /> Compare
          </Tab>
        </div>
        <div class="viewer-zoom">
          <button type="button" class="btn-icon" aria-label="Zoom out" title="Zoom out" onClick={() => zoomBy(zoomOut)}>
            <ZoomOut aria-hidden="true" />
          </button>
          <button
            type="button"
            class="viewer-percent"
            aria-label={`Zoom ${percent}. Show at actual size (100%)`}
            title="Show at actual size (100%)"
            onClick={() => (setZoom(1), setFit(false))}
          >
            {percent}
          </button>
          <button type="button" class="btn-icon" aria-label="Zoom in" title="Zoom in" onClick={() => zoomBy(zoomIn)}>
            <ZoomIn aria-hidden="true" />
          </button>
          <button
            type="button"
            class={clsx('viewer-fit', fit && 'viewer-fit-on')}
            aria-pressed={fit}
            aria-label="Fit image to window"
            title="Fit the whole image in the window"
            onClick={() => setFit(true)}
          >
            FIT
          </button>
          <button type="button" class="btn-icon" aria-label={fullscreen ? 'Exit fullscreen' : 'Enter fullscreen'} onClick={toggleFullscreen}>
            {fullscreen ? <Shrink aria-hidden="true" /> : <Expand aria-hidden="true" />}
          </button>
        </div>
      </div>
      {(previewLoading || readyPreview) && (
        <div class="viewer-strip" role="status">
          {previewLoading ? (
            <>
              <LoaderCircle class="spin" aria-hidden="true" /> Making a preview with these settings…
            </>
          ) : (
            <>
              <strong>Preview — nothing saved yet</strong>
              <span>{previewStripText(readyPreview!, image.size)}</span>
            </>
          )}
        </div>
      )}
      <div ref={areaRef} class="viewer-area">
        <div class="viewer-stage">{body}</div>
      </div>
    </div>
  );
}

export function previewStripText(preview: { scaled: boolean; encodedSize: number }, originalSize: number): string {
  if (preview.scaled) return 'Made from a reduced copy of the image, so its file size is not the final one.';
  let text = formatBytes(preview.encodedSize);
  const change = describeSizeChange(originalSize, preview.encodedSize);
  if (originalSize > 0 && change.kind !== 'same') {
    const percent = formatPercent(change.percent);
    text += change.kind === 'saved' ? ` — ${percent} smaller than the original` : ` — ${percent} larger than the original`;
  }
  return text;
}

function Tab(props: { id: Mode; mode: Mode; onSelect: (m: Mode) => void; enabled: boolean; title?: string; children: preact.ComponentChildren }) {
  const selected = props.mode === props.id;
  return (
    <button
      type="button"
      role="tab"
      class={clsx('viewer-tab', selected && 'viewer-tab-on')}
      aria-selected={selected}
      disabled={!props.enabled}
      title={props.title}
      onClick={() => props.onSelect(props.id)}
    >
      {props.children}
    </button>
  );
}
