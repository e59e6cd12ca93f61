// The size card: the original size, the estimate for the current options, and the preview row.
import { Eye, LoaderCircle, Square } from 'lucide-preact';
import { describeSizeChange, formatBytes, formatPercent } from '../../bridge/format';
import { useConversionStore, useImageStore } from '../../store/conversion';
import { previewKey, usePreviewStore } from '../../store/preview';
import { currentEstimate, useConvertViewStore } from './convertState';

export function SizeCard() {
  const image = useImageStore((s) => s.currentImage);
  const options = useConversionStore((s) => s.options);
  const { estimating, estimateError } = useConvertViewStore();
  if (!image) return null;
  const estimate = currentEstimate();
  let value;
  if (estimating) {
    value = (
      <span role="img" aria-label="Estimating size">
        <LoaderCircle class="spin" aria-hidden="true" />
      </span>
    );
  } else if (estimate) value = formatBytes(estimate.estimatedSize);
  else if (estimateError) value = <span title={estimateError}>Not available</span>;
  else value = '-';
  return (
    <div class="size-card">
      <div class="size-row">
        <span>Original</span>
        <strong>{formatBytes(image.size)}</strong>
      </div>
      <hr class="rule" />
      <div class="size-row">
        <span>Estimated</span>
        <strong>{value}</strong>
      </div>
      {!estimating && !estimate && estimateError && <p class="field-problem">{`Couldn't estimate the size: ${estimateError}`}</p>}
      {estimate &&
        (estimate.estimatedReduction > 0 ? (
          <p class="size-smaller">{`~${formatPercent(estimate.estimatedReduction)} SMALLER!`}</p>
        ) : (
          <p class="hint">With these settings the file may come out larger than the original.</p>
        ))}
      <PreviewRow path={image.path} originalSize={image.size} optionsKey={previewKey(image.path, options)} />
    </div>
  );
}

function PreviewRow({ path, originalSize, optionsKey }: { path: string; originalSize: number; optionsKey: string }) {
  const preview = usePreviewStore();
  const isConverting = useConversionStore((s) => s.isConverting);
  const counts = preview.key === optionsKey;
  const ready = counts && preview.status === 'ready' ? preview.preview : null;
  if (counts && preview.status === 'loading') {
    return (
      <div class="preview-row">
        <LoaderCircle class="spin" aria-hidden="true" />
        <span>Making the preview…</span>
        <button type="button" class="btn btn-secondary btn-small" aria-label="Cancel making the preview" onClick={() => preview.cancel()}>
          <Square aria-hidden="true" /> Cancel
        </button>
      </div>
    );
  }
  const tabs = (
    <>
      <strong>Preview</strong> and <strong>Compare</strong>
    </>
  );
  let status;
  if (ready && ready.scaled) {
    status = (
      <>
        Shown in the {tabs} tabs, made from a reduced copy — so the final size can't be read off it; the estimate above still
        applies.
      </>
    );
  } else if (ready) {
    let change = '';
    const size = describeSizeChange(originalSize, ready.encodedSize);
    if (size.kind !== 'same' && originalSize > 0) {
      const percent = formatPercent(size.percent);
      change = size.kind === 'saved' ? ` (${percent} smaller)` : ` (+${percent} larger)`;
    }
    status = (
      <>
        Real size with these settings: <strong>{formatBytes(ready.encodedSize)}</strong>
        {change}. Nothing was saved — see the {tabs} tabs.
      </>
    );
  } else status = 'See the real result before saving anything.';
  return (
    <div class="preview-block">
      <div class="preview-row">
        <button
          type="button"
          class="btn btn-secondary btn-small"
          title="See exactly how the image will look with these settings, without saving anything"
          disabled={isConverting}
          onClick={() => preview.request(path, useConversionStore.getState().options)}
        >
          <Eye aria-hidden="true" />
          {ready ? 'Preview again' : 'Preview result'}
        </button>
        <span class="preview-status">{status}</span>
      </div>
      {counts && preview.status === 'error' && (
        <p class="field-problem" role="alert">{`Couldn't make the preview: ${preview.error}`}</p>
      )}
    </div>
  );
}
