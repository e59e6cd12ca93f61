// A test-only page: the shared controls mounted on the real stores, and the stores and
// page services exposed to the browser tests as window.__korvaneTest. Never embedded.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { create } from 'zustand';
import '../src/styles/index.css';
import { converterApi, integrationApi, settingsApi } from '../src/bridge/commands';
import { friendlyError } from '../src/bridge/errors';
import { assetUrl, invoke, listen } from '../src/bridge/transport';
import { ConfirmDialog } from '../src/controls/ConfirmDialog';
import { ConflictPicker } from '../src/controls/ConflictPicker';
import { RunProgressPanel } from '../src/controls/RunProgressPanel';
import { notifyCompletion } from '../src/notify/notify';
import { RunSummaryCard } from '../src/report/RunSummaryCard';
import { ModalFrame } from '../src/shell/ModalFrame';
import { openLaunchFiles } from '../src/shell/launchFiles';
import { routeNativeEvents } from '../src/shell/startup';
import { useFileDrop } from '../src/shell/useFileDrop';
import { startCompletionWatcher } from '../src/notify/completionWatcher';
import * as stores from '../src/store';
import { loadRendition, renditionQueue } from '../src/thumbs/renditions';
import { Thumbnail } from '../src/thumbs/Thumbnail';

interface ThumbSpec {
  path: string;
  preferPreview?: boolean;
  maxDim?: number;
}

const useHarness = create<{
  thumbs: ThumbSpec[];
  dropEnabled: Record<'a' | 'b', boolean>;
  drops: string[];
}>()(() => ({ thumbs: [], dropEnabled: { a: false, b: true }, drops: [] }));

function DropTarget({ name }: { name: 'a' | 'b' }) {
  const enabled = useHarness((s) => s.dropEnabled[name]);
  useFileDrop({
    enabled,
    onDrop: (paths) => useHarness.setState((s) => ({ drops: [...s.drops, `${name}:${paths.join('|')}`] })),
    onEnter: () => useHarness.setState((s) => ({ drops: [...s.drops, `${name}:enter`] })),
    onLeave: () => useHarness.setState((s) => ({ drops: [...s.drops, `${name}:leave`] })),
  });
  return <p data-drop={name}>{`drop ${name}: ${enabled ? 'on' : 'off'}`}</p>;
}

function Dialogs() {
  const [outer, setOuter] = useState(false);
  const [confirm, setConfirm] = useState(false);
  const [answer, setAnswer] = useState('');
  return (
    <section aria-label="Dialogs">
      <button id="open-outer" type="button" class="btn btn-secondary" onClick={() => setOuter(true)}>
        Open dialog
      </button>
      <output id="confirm-answer">{answer}</output>
      {outer && (
        <ModalFrame label="Outer dialog" onClose={() => setOuter(false)}>
          <input id="outer-field" class="input" aria-label="Outer field" />
          <button id="open-confirm" type="button" class="btn btn-primary" onClick={() => setConfirm(true)}>
            Ask
          </button>
        </ModalFrame>
      )}
      <ConfirmDialog
        open={confirm}
        title="Move originals to the Trash?"
        message="Test message"
        tone="danger"
        confirmText="Convert and move originals"
        cancelText="Don't start"
        onConfirm={() => (setAnswer('confirmed'), setConfirm(false))}
        onCancel={() => (setAnswer('cancelled'), setConfirm(false))}
      />
    </section>
  );
}

function Harness() {
  const batch = stores.useBatchStore();
  const { thumbs, drops } = useHarness();
  return (
    <main class="test-page">
      <h1>Korvane controls</h1>
      <ConflictPicker value={batch.onConflict} onChange={batch.setOnConflict} disabled={batch.isProcessing} />
      {batch.notice && <p id="batch-notice">{batch.notice.message}</p>}
      {batch.isProcessing && (
        <RunProgressPanel
          progress={batch.progress}
          pauseState={batch.pauseState}
          cancelling={batch.isCancelling}
          onPause={batch.pause}
          onResume={batch.resume}
          onCancel={batch.cancel}
          cancelLabel="Cancel batch conversion"
          progressLabel="Batch progress"
        />
      )}
      {batch.summary && !batch.isProcessing && <RunSummaryCard summary={batch.summary} onDismiss={batch.dismissSummary} />}
      <Dialogs />
      <section aria-label="Drops">
        <DropTarget name="a" />
        <DropTarget name="b" />
        <ul id="drops">
          {drops.map((d, i) => (
            <li key={i}>{d}</li>
          ))}
        </ul>
      </section>
      <section aria-label="Thumbnails" class="test-thumbs">
        {thumbs.map((t) => (
          <div key={`${t.path}|${t.preferPreview}`} class="test-thumb" data-path={t.path}>
            <Thumbnail path={t.path} alt={t.path} maxDim={t.maxDim ?? 112} preferPreview={t.preferPreview} />
          </div>
        ))}
      </section>
    </main>
  );
}

routeNativeEvents();
startCompletionWatcher();

Object.assign(window, {
  __korvaneTest: {
    stores,
    harness: useHarness,
    converterApi,
    settingsApi,
    integrationApi,
    friendlyError,
    assetUrl,
    invoke,
    listen,
    notifyCompletion,
    openLaunchFiles,
    loadRendition,
    renditionQueue,
  },
});

render(<Harness />, document.getElementById('root')!);
