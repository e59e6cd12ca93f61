// Compact mode's converter: one picture, format, quality and one button. The Convert view,
// mounted but hidden, does the loading and saving; this panel asks it through window events.
import clsx from 'clsx';
import { Ban, Check, CircleX, Download, Folder, Image as ImageIcon, LoaderCircle, Square, TriangleAlert, X, Zap } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { converterApi } from '../bridge/commands';
import { friendlyError } from '../bridge/errors';
import { describeSizeChange, fileNameOf, formatBytes } from '../bridge/format';
import { FORMAT_CAPS, FORMATS, qualityInEffect } from '../rules/options';
import { isSupportedImage } from '../rules/paths';
import { useFileDrop } from '../shell/useFileDrop';
import { sendConvert, sendOpenFile } from '../shell/windowEvents';
import { useConversionStore, useImageStore } from '../store/conversion';
import { cancelRunningConversion } from '../store/inFlight';
import { useOutputStore } from '../store/output';
import { useSettingsStore } from '../store/settings';
import { useUIStore } from '../store/ui';
import { Thumbnail } from '../thumbs/Thumbnail';
import { clearPicture } from '../views/convert/convertState';
import { effectiveDestination } from '../views/convert/savePlan';
import './compact.css';

export const READING_LIMIT_MS = 30000;

// The file being read after a drop, until the picture changes, an error comes or time is up.
function useReading(): [string | null, (path: string | null) => void] {
  const [reading, setReading] = useState<string | null>(null);
  const image = useImageStore((s) => s.currentImage);
  const error = useConversionStore((s) => s.error);
  useEffect(() => setReading(null), [image]);
  useEffect(() => {
    if (error) setReading(null);
  }, [error]);
  useEffect(() => {
    if (!reading) return;
    const timer = setTimeout(() => setReading(null), READING_LIMIT_MS);
    return () => clearTimeout(timer);
  }, [reading]);
  return [reading, setReading];
}

export function destinationText(destination: ReturnType<typeof effectiveDestination>, folder: string | null | undefined): string {
  if (destination === 'folder') return `Saves to ${folder}`;
  if (destination === 'source') return 'Saves next to the original.';
  return 'You choose where to save when you press the button.';
}

export function CompactConverter() {
  const image = useImageStore((s) => s.currentImage);
  const { options, isConverting, lastResult, error } = useConversionStore();
  const destination = useOutputStore((s) => s.destination);
  const defaultDir = useSettingsStore((s) => s.settings?.defaultOutputDir ?? null);
  const resizeFailed = useUIStore((s) => s.windowResizeFailed);
  const [dragging, setDragging] = useState(false);
  const [reading, setReading] = useReading();
  const [cancelAsked, setCancelAsked] = useState(false);
  const [cancelled, setCancelled] = useState(false);
  const [folderError, setFolderError] = useState<string | null>(null);

  useFileDrop({
    onDrop: (paths) => {
      setDragging(false);
      const firstPath = paths[0];
      if (firstPath && isSupportedImage(firstPath)) setReading(firstPath);
    },
    onEnter: () => setDragging(true),
    onLeave: () => setDragging(false),
  });

  // A conversion that ends after "Cancel" with neither a result nor an error was cancelled.
  const wasConverting = useRef(isConverting);
  useEffect(() => {
    if (isConverting && !wasConverting.current) setCancelled(false);
    if (!isConverting && wasConverting.current) {
      const s = useConversionStore.getState();
      if (cancelAsked && !s.lastResult && !s.error) setCancelled(true);
      setCancelAsked(false);
    }
    wasConverting.current = isConverting;
  }, [isConverting]);
  const path = image?.path ?? null;
  useEffect(() => {
    setCancelled(false);
    setFolderError(null);
  }, [path]);

  const cancel = () => {
    setCancelAsked(true);
    void cancelRunningConversion();
  };
  const blorp = () => {
    if (!image || isConverting) return;
    setCancelled(false);
    setFolderError(null);
    sendConvert();
  };
  const openFolder = async (output: string) => {
    setFolderError(null);
    try {
      await converterApi.openPath(output);
    } catch (failure) {
      setFolderError(`Couldn't open the folder: ${friendlyError(failure)}`);
    }
  };
  const clear = () => {
    clearPicture();
    useConversionStore.getState().setError(null);
  };

  let area;
  if (dragging) {
    area = (
      <div class="compact-drop-now">
        <Zap aria-hidden="true" />
        <span>Drop it!</span>
      </div>
    );
  } else if (reading) {
    area = (
      <p class="compact-reading" aria-live="polite">
        <LoaderCircle class="spin" aria-hidden="true" /> {`Reading ${fileNameOf(reading)}…`}
      </p>
    );
  } else if (image) {
    area = (
      <div class="compact-picture">
        <div class="compact-thumb">
          <Thumbnail path={image.path} alt={image.name} maxDim={160} />
        </div>
        <div class="compact-picture-body">
          <p class="truncate compact-name" title={image.path}>
            {image.name}
          </p>
          <p class="hint">{`${image.width}×${image.height} · ${formatBytes(image.size)} · ${String(image.format).toUpperCase()}`}</p>
          <div class="compact-picture-buttons">
            <button type="button" class="btn btn-secondary btn-small" onClick={sendOpenFile}>
              Change
            </button>
            <button type="button" class="btn btn-secondary btn-small" aria-label="Clear current image" onClick={clear}>
              <X aria-hidden="true" /> Clear
            </button>
          </div>
        </div>
      </div>
    );
  } else {
    area = (
      <div class="compact-empty">
        <ImageIcon aria-hidden="true" />
        <p>Drop an image here</p>
        <button type="button" class="btn btn-primary btn-small" onClick={sendOpenFile}>
          Browse…
        </button>
      </div>
    );
  }

  const change = lastResult ? describeSizeChange(lastResult.originalSize, lastResult.newSize) : null;
  let result;
  if (error) {
    result = (
      <div class="compact-error" role="alert">
        <CircleX aria-hidden="true" /> <span>{error}</span>
      </div>
    );
  } else if (lastResult && change) {
    result = (
      <div class={clsx('compact-result', change.kind === 'saved' ? 'compact-result-smaller' : 'compact-result-other')}>
        <p class="compact-result-line">
          <Check aria-hidden="true" /> <strong>{`${change.text}.`}</strong>
        </p>
        <p class="compact-result-line">
          <span title={lastResult.outputPath}>{`Saved as ${fileNameOf(lastResult.outputPath)}.`}</span>
          <button
            type="button"
            class="btn-icon"
            aria-label="Open the folder the file was saved in"
            title="Open folder"
            onClick={() => void openFolder(lastResult.outputPath)}
          >
            <Folder aria-hidden="true" />
          </button>
        </p>
        {lastResult.warnings?.map((w) => (
          <p key={w} class="compact-result-line">
            <TriangleAlert aria-hidden="true" /> {w}
          </p>
        ))}
      </div>
    );
  } else if (cancelled) {
    result = (
      <p class="compact-note">
        <Ban aria-hidden="true" /> Cancelled — nothing was saved.
      </p>
    );
  } else {
    result = <p class="compact-note">{destinationText(effectiveDestination(destination, defaultDir), defaultDir)}</p>;
  }

  return (
    <main class="compact-converter" aria-label="Compact converter">
      <div class="compact-column">
        <section
          class={clsx('compact-area', dragging && 'compact-area-dragging')}
          aria-label="Image to convert"
        >
          {area}
        </section>
        <div class="compact-formats" role="group" aria-label="Output format">
          {FORMATS.map((format) => (
            <button
              key={format}
              type="button"
              class={clsx('compact-format', options.format === format && 'compact-format-on')}
              aria-pressed={options.format === format}
              onClick={() => useConversionStore.getState().setOptions({ format })}
            >
              {FORMAT_CAPS[format].label}
            </button>
          ))}
        </div>
        {qualityInEffect(options) ? (
          <div class="compact-quality">
            <div class="options-slider-head">
              <label class="label" for="compact-quality">
                Quality
              </label>
              <span class="badge">{`${options.quality}%`}</span>
            </div>
            <input
              id="compact-quality"
              type="range"
              min={1}
              max={100}
              step={1}
              value={options.quality}
              onInput={(e) => useConversionStore.getState().setOptions({ quality: Number((e.currentTarget as HTMLInputElement).value) })}
            />
          </div>
        ) : (
          <p class="hint">
            {options.format === 'png'
              ? 'PNG is always lossless — there is no quality setting.'
              : 'Lossless WebP keeps every pixel — there is no quality setting.'}
          </p>
        )}
        {isConverting ? (
          <div class="compact-actions">
            <div class="compact-busy">
              <LoaderCircle class="spin" aria-hidden="true" /> Blorping…
            </div>
            <button type="button" class="btn btn-stop" aria-label="Cancel conversion" onClick={cancel}>
              <Square aria-hidden="true" /> Cancel
            </button>
          </div>
        ) : (
          <button type="button" class="btn btn-action compact-blorp" disabled={!image} onClick={blorp}>
            <Download aria-hidden="true" /> Blorp &amp; Save
          </button>
        )}
        <div class="compact-result-area" aria-live="polite">
          {result}
          {folderError && (
            <p class="text-error" role="alert">
              {folderError}
            </p>
          )}
        </div>
        {resizeFailed && (
          <p class="hint">The window couldn't be made smaller automatically. Compact mode still works at this size.</p>
        )}
      </div>
    </main>
  );
}
