// One file of the batch list, with its state, its result and its buttons.
import clsx from 'clsx';
import { ArrowDown, ArrowUp, ArrowUpToLine, Check, CircleCheck, RefreshCw, SkipForward, TriangleAlert, X } from 'lucide-preact';
import { describeSizeChange, fileNameOf, formatBytes } from '../../bridge/format';
import type { BatchFileItem, MoveDirection } from '../../store/batch';
import { Thumbnail } from '../../thumbs/Thumbnail';

export interface BatchRowProps {
  row: BatchFileItem;
  first: boolean;
  last: boolean;
  running: boolean;
  inRun: boolean;
  onMove: (direction: MoveDirection, button: HTMLButtonElement) => void;
  onRetry: () => void;
  onRemove: () => void;
}

export function BatchRow({ row, first, last, running, inRun, onMove, onRetry, onRemove }: BatchRowProps) {
  const change = row.result ? describeSizeChange(row.result.originalSize, row.result.newSize) : null;
  const move = (direction: MoveDirection, title: string, label: string, disabled: boolean, Icon: typeof ArrowUp) => (
    <button
      type="button"
      class="btn-icon btn-move"
      data-move={direction}
      title={title}
      aria-label={label}
      disabled={disabled}
      onClick={(e) => onMove(direction, e.currentTarget as HTMLButtonElement)}
    >
      <Icon aria-hidden="true" />
    </button>
  );
  return (
    <li class={clsx('batch-row', `batch-row-${row.status}`)} data-path={row.path}>
      {!running && (
        <div class="batch-move" role="group" aria-label={`Move ${row.name}`}>
          {move('top', 'Move to the top', `Move ${row.name} to the top`, first, ArrowUpToLine)}
          {move('up', 'Move up', `Move ${row.name} up`, first, ArrowUp)}
          {move('down', 'Move down', `Move ${row.name} down`, last, ArrowDown)}
        </div>
      )}
      <div class="batch-thumb">
        <Thumbnail path={row.path} alt={row.name} maxDim={112} preferPreview lazy />
      </div>
      <div class="batch-row-body">
        <p class="batch-row-name truncate" title={row.path}>
          {row.name}
        </p>
        <p class="batch-row-facts">
          {row.info
            ? `${row.info.width} x ${row.info.height} - ${formatBytes(row.info.size)}`
            : row.infoError ?? ''}
        </p>
        {row.status === 'error' && <p class="text-error">{row.error}</p>}
        {row.status === 'skipped' && <p class="batch-row-muted">{`Skipped — ${row.skipReason || 'left as it was'}`}</p>}
        {row.status === 'completed' && row.result && change && (
          <>
            <p>
              <span class={clsx(change.kind === 'saved' && 'text-success')}>{change.text}</span>
              {` → ${fileNameOf(row.result.outputPath)}`}
            </p>
            {row.result.warnings?.map((w) => (
              <p key={w} class="batch-row-warning">
                <TriangleAlert class="text-warning" aria-hidden="true" /> {w}
              </p>
            ))}
          </>
        )}
        {row.status === 'pending' && inRun && <p class="batch-row-muted">Waiting…</p>}
        {row.status === 'finishing' && <p class="batch-row-muted">Processed</p>}
      </div>
      <div class="batch-row-end">
        {row.status === 'finishing' && <Check role="img" aria-label="Processed" />}
        {row.status === 'completed' && <CircleCheck class="text-success" role="img" aria-label="Completed" />}
        {row.status === 'error' && <X class="text-error" role="img" aria-label="Error" />}
        {row.status === 'skipped' && <SkipForward role="img" aria-label="Skipped" />}
        {!running && (row.status === 'error' || row.status === 'skipped') && (
          <button type="button" class="btn-icon" title="Put back in the queue" aria-label={`Retry ${row.name}`} onClick={onRetry}>
            <RefreshCw aria-hidden="true" />
          </button>
        )}
        {!running && (
          <button type="button" class="btn-icon" title="Remove from the list" aria-label={`Remove ${row.name}`} onClick={onRemove}>
            <X aria-hidden="true" />
          </button>
        )}
      </div>
    </li>
  );
}
