// The result, cancelled and error cards and the convert button row of the Convert view.
import clsx from 'clsx';
import { Ban, CircleCheck, CircleX, Download, Folder, LoaderCircle, Square, TriangleAlert } from 'lucide-preact';
import { describeSizeChange, fileNameOf } from '../../bridge/format';
import { useConversionStore, useImageStore } from '../../store/conversion';
import { cancelRunningConversion } from '../../store/inFlight';
import { usePreviewStore } from '../../store/preview';
import { convertCurrent, openOutputFolder, useConvertViewStore } from './convertState';

export function ResultCards() {
  const result = useConversionStore((s) => s.lastResult);
  const error = useConversionStore((s) => s.error);
  const isConverting = useConversionStore((s) => s.isConverting);
  const cancelled = useConvertViewStore((s) => s.cancelled);
  const change = result ? describeSizeChange(result.originalSize, result.newSize) : null;
  return (
    <>
      {result && change && (
        <div class={clsx('result-card', change.kind === 'saved' ? 'result-card-smaller' : 'result-card-other')} role="status">
          <div class="result-card-head">
            <CircleCheck aria-hidden="true" />
            <h3>{change.kind === 'saved' ? 'BLORPED!' : 'CONVERTED'}</h3>
          </div>
          <p class="result-change">{change.text}</p>
          {change.kind === 'grew' && (
            <p>The new file is bigger than the original. A lower quality or a different format usually fixes that.</p>
          )}
          <p class="result-saved-as">
            Saved as <strong title={result.outputPath}>{fileNameOf(result.outputPath)}</strong>
          </p>
          {result.warnings?.map((w) => (
            <p key={w} class="result-warning">
              <TriangleAlert aria-hidden="true" /> {w}
            </p>
          ))}
          <button type="button" class="btn btn-secondary btn-small" onClick={() => void openOutputFolder(result.outputPath)}>
            <Folder aria-hidden="true" /> Open folder
          </button>
        </div>
      )}
      {cancelled && !isConverting && (
        <div class="cancelled-card" role="status">
          <Ban aria-hidden="true" />
          <div>
            <h3>CANCELLED</h3>
            <p>The conversion was stopped.</p>
          </div>
        </div>
      )}
      {error && (
        <div class="error-card">
          <CircleX aria-hidden="true" />
          <div>
            <h3>KAPOW! ERROR!</h3>
            <p role="alert">{error}</p>
          </div>
        </div>
      )}
    </>
  );
}

export function ConvertButtonRow() {
  const image = useImageStore((s) => s.currentImage);
  const isConverting = useConversionStore((s) => s.isConverting);
  const previewLoading = usePreviewStore((s) => s.status === 'loading');
  if (isConverting) {
    return (
      <div class="convert-buttons">
        <button type="button" class="btn btn-busy" disabled>
          <LoaderCircle class="spin" aria-hidden="true" /> BLORPING...
        </button>
        <button type="button" class="btn btn-stop" aria-label="Cancel conversion" onClick={() => void cancelRunningConversion()}>
          <Square aria-hidden="true" /> CANCEL
        </button>
      </div>
    );
  }
  return (
    <div class="convert-buttons">
      <button
        type="button"
        class="btn btn-action btn-blorp"
        disabled={!image || previewLoading}
        title={previewLoading ? 'The preview is being made — wait for it, or cancel it, first' : undefined}
        onClick={() => void convertCurrent()}
      >
        <Download aria-hidden="true" /> BLORP &amp; SAVE!
      </button>
    </div>
  );
}
