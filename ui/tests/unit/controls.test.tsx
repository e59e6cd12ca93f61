import { describe, expect, it, vi } from 'vitest';
import { ConflictPicker } from '../../src/controls/ConflictPicker';
import { RunProgressPanel } from '../../src/controls/RunProgressPanel';
import { RunSummaryCard } from '../../src/report/RunSummaryCard';
import { makeRunSummary } from '../../src/report/summary';
import type { ConversionProgress, ConversionResult } from '../../src/bridge/types';
import type { PauseState } from '../../src/store/pause';
import { mount } from '../support/mount';


const progress = (percent: number): ConversionProgress => ({
  currentFile: '/a.png',
  currentIndex: 3,
  totalFiles: 7,
  percent,
  status: 'Processing',
  bytesSaved: 0,
});

function panel(p: ConversionProgress | null, pauseState: PauseState, cancelling = false) {
  return mount(
    <RunProgressPanel
      progress={p}
      pauseState={pauseState}
      cancelling={cancelling}
      onPause={() => {}}
      onResume={() => {}}
      onCancel={() => {}}
      cancelLabel="Cancel batch conversion"
      progressLabel="Batch progress"
      title="Web"
    />,
  );
}

describe('RunProgressPanel', () => {
  it('reads Starting… before the first event', async () => {
    const root = await panel(null, 'running');
    expect(root.querySelector('[role="status"]')!.textContent).toBe('Web — Starting…');
  });

  it('fills the bar to 100 for 104.6 percent', async () => {
    const root = await panel(progress(104.6), 'running');
    expect(root.querySelector('[role="status"]')!.textContent).toBe('Web — 3 / 7 (100%)');
    const bar = root.querySelector('[role="progressbar"]')!;
    expect(bar.getAttribute('aria-valuenow')).toBe('100');
    expect((bar.firstElementChild as HTMLElement).style.width).toBe('100%');
    expect(bar.firstElementChild!.getAttribute('style')).toBe('width: 100%;');
  });

  it('disables Pause while pausing and keeps Cancel enabled', async () => {
    const root = await panel(progress(10), 'pausing');
    const [pause, cancel] = [...root.querySelectorAll('button')];
    expect([pause.textContent, pause.disabled]).toEqual(['Pausing…', true]);
    expect([cancel.textContent, cancel.disabled, cancel.getAttribute('aria-label')]).toEqual(['Cancel', false, 'Cancel batch conversion']);
  });

  it('has its paused look while resuming', async () => {
    const root = await panel(progress(42.4), 'resuming', true);
    const [resume, cancel] = [...root.querySelectorAll('button')];
    expect([resume.textContent, resume.disabled, cancel.textContent]).toEqual(['Resuming…', true, 'Cancelling…']);
    expect(root.textContent).toContain('Web — Paused at 3 / 7 (42%)');
    expect(root.textContent).toContain('nothing new starts until you press Resume.');
  });
});

describe('ConflictPicker', () => {
  it('offers the allowed policies and shows the first when the value is not among them', async () => {
    const root = await mount(<ConflictPicker value="overwrite" onChange={() => {}} allowed={['rename', 'skip']} />);
    const select = root.querySelector('select')!;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Keep both', 'Skip']);
    expect(select.value).toBe('rename');
    expect(root.textContent).toContain('The new file gets a number added to its name (for example "photo-1.avif").');
  });

  it('reports the chosen value', async () => {
    const change = vi.fn();
    const root = await mount(<ConflictPicker value="rename" onChange={change} />);
    const select = root.querySelector('select')!;
    select.value = 'overwrite';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    expect(change).toHaveBeenCalledWith('overwrite');
  });
});

describe('RunSummaryCard', () => {
  const ok = (p: string) =>
    ({ inputPath: p, outputPath: p.replace('.png', '.avif'), originalSize: 2048, newSize: 1024, width: 1, height: 1, durationMs: 1, warnings: [] }) as unknown as ConversionResult;

  it('tells a cancelled run with the files not started', async () => {
    const paths = ['/a.png', '/b.png', '/c.png', '/d.png', '/e.png'];
    const summary = makeRunSummary({ paths, reply: { cancelled: true, successful: [ok('/a.png'), ok('/b.png')] }, durationMs: 61500, outputDir: null, trashRequested: false });
    const root = await mount(<RunSummaryCard summary={summary} />);
    const text = root.textContent!;
    expect(text).toContain('Stopped early');
    expect(text).toContain('3 files were not started.');
    expect(text).toContain('Before: 4 KB → After: 2 KB · 2 KB saved (50.0%)');
    expect(text).toContain('1m 1s');
  });

  it('tells what happened to the originals and lists at most 20 failures', async () => {
    const paths = Array.from({ length: 29 }, (_, i) => `/in/${i}.png`);
    const summary = makeRunSummary({
      paths,
      reply: {
        successful: paths.slice(0, 4).map(ok),
        failed: paths.slice(4).map((path) => ({ path, error: i(path) })),
        trashed: 3,
      },
      durationMs: 5,
      outputDir: '/o',
      trashRequested: true,
    });
    function i(p: string) {
      return p.endsWith('4.png') ? '' : 'Failed to decode image';
    }
    const root = await mount(<RunSummaryCard summary={summary} onDismiss={() => {}} />);
    const text = root.textContent!;
    expect(text).toContain('3 originals were moved to the Trash. 1 could not be moved and is still where it was.');
    expect(text).toContain('25 files could not be converted:');
    expect(root.querySelectorAll('li')).toHaveLength(20);
    expect(text).toContain('…and 5 more, listed in the report.');
    expect(root.querySelector('[aria-label="Dismiss summary"]')).not.toBeNull();
    expect(text).toContain('Open output folder');
  });
});
