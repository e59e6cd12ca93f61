// The top of the Convert view's left half: the drop zone, the decoding state, or the loaded
// picture's header with its facts.
import clsx from 'clsx';
import { Image as ImageIcon, LoaderCircle, X, Zap } from 'lucide-preact';
import { formatBytes } from '../../bridge/format';
import { SUPPORTED_FORMATS_TEXT } from '../../rules/paths';
import { useImageStore } from '../../store/conversion';
import { Thumbnail } from '../../thumbs/Thumbnail';
import { clearPicture, openPicturePicker, useConvertViewStore } from './convertState';

export function colorText(info: { bitDepth: number; hasAlpha: boolean }): string {
  return `${info.bitDepth}-bit${info.hasAlpha ? '+Alpha' : ''}`;
}

export function ImageHeader() {
  const image = useImageStore((s) => s.currentImage);
  const decoding = useConvertViewStore((s) => s.decoding);
  const dragging = useConvertViewStore((s) => s.dragging);

  if (!image && decoding) {
    return (
      <div class="convert-decoding" aria-live="polite">
        <LoaderCircle class="spin" aria-hidden="true" />
        <p class="convert-decoding-title">Decoding image…</p>
        <p>Large files may take a few seconds</p>
      </div>
    );
  }
  if (!image) {
    return (
      <div class={clsx('drop-zone', dragging && 'drop-zone-active')}>
        {dragging ? (
          <>
            <Zap class="drop-zone-icon" aria-hidden="true" />
            <p class="drop-zone-title">DROP IT!</p>
          </>
        ) : (
          <>
            <ImageIcon class="drop-zone-icon" aria-hidden="true" />
            <p class="drop-zone-title">Drop your image here!</p>
            <p>or</p>
            <button type="button" class="btn btn-primary" onClick={() => void openPicturePicker()}>
              BROWSE FILES
            </button>
            <p class="hint">{SUPPORTED_FORMATS_TEXT}</p>
          </>
        )}
      </div>
    );
  }
  return (
    <div class="image-header">
      <div class="image-header-thumb">
        <Thumbnail path={image.path} alt={image.name} maxDim={288} />
      </div>
      <div class="image-header-body">
        <h2 class="image-header-name truncate" title={image.path}>
          {image.name}
        </h2>
        <div class="image-header-row">
          <dl class="image-facts">
            <dt>Size:</dt>
            <dd>{`${image.width}x${image.height}`}</dd>
            <dt>File:</dt>
            <dd>{formatBytes(image.size)}</dd>
            <dt>Format:</dt>
            <dd>{String(image.format).toUpperCase()}</dd>
            <dt>Color:</dt>
            <dd>{colorText(image)}</dd>
          </dl>
          <button type="button" class="btn btn-secondary" aria-label="Browse for a different image" onClick={() => void openPicturePicker()}>
            Change
          </button>
        </div>
      </div>
      <button type="button" class="btn-icon image-header-clear" aria-label="Clear current image" title="Clear" onClick={clearPicture}>
        <X aria-hidden="true" />
      </button>
      {decoding && (
        <div class="image-header-cover" aria-live="polite">
          <LoaderCircle class="spin" aria-hidden="true" />
          <span>Decoding new image…</span>
        </div>
      )}
    </div>
  );
}
