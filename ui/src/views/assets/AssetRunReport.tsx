// The report under a generator's controls, and its tabs of catalogue cards.
import clsx from 'clsx';
import { CircleCheck, CircleX, LoaderCircle } from 'lucide-preact';
import { nFiles } from '../../report/RunSummaryCard';
import type { AssetSpec } from './catalogue';
import type { AssetRunStatus } from './assetRunner';

export function AssetRunReport({ status }: { status: AssetRunStatus }) {
  if (status.isGenerating) return null;
  const { completed, errors, renamed, warnings, cancelled, total } = status;
  if (completed.length === 0 && errors.length === 0 && !cancelled) return null;
  if (completed.length === 0 && errors.length === 1 && errors[0].name === '') {
    return (
      <p class="alert" role="alert">
        {errors[0].message}
      </p>
    );
  }
  const distinctWarnings = [...new Set(warnings.map((w) => w.message))];
  return (
    <section class="box stack" aria-label="Run report">
      {cancelled && <p class="semibold">{`Cancelled — ${completed.length} of ${total} generated.`}</p>}
      {completed.length > 0 && !cancelled && (
        <p class="semibold text-success">{`${nFiles(completed.length)} generated successfully`}</p>
      )}
      {errors.length > 0 && (
        <div>
          <p class="semibold text-error">{`${nFiles(errors.length)} could not be generated:`}</p>
          <ul class="report-list">
            {errors.map((e) => (
              <li key={e.name}>{`${e.name} — ${e.message}`}</li>
            ))}
          </ul>
        </div>
      )}
      {renamed.length > 0 && (
        <div>
          <p class="semibold">
            {renamed.length === 1
              ? '1 file was saved under a new name because that name was already taken in the folder:'
              : `${renamed.length} files were saved under a new name because that name was already taken in the folder:`}
          </p>
          <ul class="report-list">
            {renamed.map((r) => (
              <li key={r.name}>{`${r.name} → ${r.savedAs}`}</li>
            ))}
          </ul>
          <p class="hint">Nothing was overwritten. Choose “Replace” above, or an empty folder, to get the standard names.</p>
        </div>
      )}
      {distinctWarnings.map((w) => (
        <p key={w} class="text-warning">
          {w}
        </p>
      ))}
    </section>
  );
}

export function AssetTabs(props: {
  categories: readonly string[];
  rows: readonly AssetSpec[];
  shown: string;
  onShow: (category: string) => void;
  status: AssetRunStatus;
  dimmed?: (category: string) => boolean;
}) {
  const { categories, rows, shown, onShow, status } = props;
  return (
    <div class="tab-bar" role="tablist">
      {categories.map((category) => {
        const names = rows.filter((r) => r.category === category).map((r) => r.name);
        const done = names.filter((n) => status.completed.includes(n)).length;
        const failed = names.some((n) => status.errors.some((e) => e.name === n));
        return (
          <button
            key={category}
            type="button"
            role="tab"
            aria-selected={shown === category}
            class={clsx('tab', shown === category && 'tab-current', props.dimmed?.(category) && 'tab-dimmed')}
            onClick={() => onShow(category)}
          >
            {category}
            {(done > 0 || failed) && (
              <span class={clsx('tab-count', failed ? 'text-error' : 'text-success')}>{`${done}/${names.length}`}</span>
            )}
          </button>
        );
      })}
    </div>
  );
}

export function AssetCards({ rows, status, activeClass }: { rows: readonly AssetSpec[]; status: AssetRunStatus; activeClass: string }) {
  return (
    <ul class="asset-grid">
      {rows.map((row) => {
        const error = status.errors.find((e) => e.name === row.name);
        const done = status.completed.includes(row.name);
        const active = status.isGenerating && status.currentFile === row.name;
        return (
          <li
            key={row.name}
            class={clsx('asset-card', done && 'asset-done', error && 'asset-failed', active && activeClass)}
            title={error?.message}
          >
            <div class="row">
              <span class="chip">{row.format.toUpperCase()}</span>
              <span class="grow" />
              {done && <CircleCheck role="img" aria-label="Generated" class="text-success" />}
              {error && <CircleX role="img" aria-label="Failed" class="text-error" />}
              {active && <LoaderCircle role="img" aria-label="Generating" class="spin" />}
            </div>
            <p class="semibold asset-name">{row.name}</p>
            <p class="hint">{`${row.width} x ${row.height}`}</p>
            {error && <p class="text-error asset-error">{error.message}</p>}
          </li>
        );
      })}
    </ul>
  );
}
