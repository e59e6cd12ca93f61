// The watch folder: the set-up form or the running watch's status, "Keep it running", and
// the event log. Every call goes through the watch and settings stores.
import clsx from 'clsx';
import { CircleCheck, CircleMinus, CircleX, Clock, Eye, EyeOff, Play, Square } from 'lucide-preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { WatchStatus } from '../../bridge/types';
import { ConflictPicker } from '../../controls/ConflictPicker';
import { MessageBox } from '../../controls/MessageBox';
import { useSettingsStore } from '../../store/settings';
import { useUIStore } from '../../store/ui';
import { useWatchStore, type WatchLogLine } from '../../store/watch';
import { useUniqueId } from '../../lib/uniqueId';
import { FolderChoice } from '../common/FolderChoice';
import { FormatAndQuality } from '../common/FormatButtons';
import { pickFolder } from '../common/pickers';
import { checkScheduleInput, defaultScheduleInput, scheduleFromStatus, type ScheduleInput } from './schedule';
import {
  buildWatchConfig,
  formFromStatus,
  lastProblemText,
  logEntryView,
  logTime,
  outputInsideWatched,
  positiveCount,
  watchStatusLines,
  type WatchForm,
} from './status';
import '../common/views.css';

export const WATCH_POLL_MS = 2000;

const initialForm = (): WatchForm => ({
  watchDir: null,
  outputDir: null,
  format: 'avif',
  quality: 80,
  recursive: false,
  processExisting: false,
  onConflict: 'rename',
  schedule: defaultScheduleInput(),
});

async function chooseFolder(title: string): Promise<string | null> {
  const picked = await pickFolder(title);
  if (picked.error) useWatchStore.getState().setError(picked.error);
  if (picked.path) useWatchStore.getState().setError(null);
  return picked.path;
}

export function WatchView() {
  const status = useWatchStore((s) => s.status);
  const [form, setForm] = useState<WatchForm>(initialForm);
  const seen = useRef<string | null>(null);
  const shown = useUIStore((s) => s.currentView === 'watch');

  // The form takes the running watch's set-up whenever its folders change; once the watch
  // stops, the form keeps it, ready to be changed and started again.
  const statusKey = status ? JSON.stringify([status.watchDir, status.outputDir, status.recursive]) : null;
  useEffect(() => {
    if (!status) {
      seen.current = null;
      return;
    }
    if (seen.current === statusKey) return;
    seen.current = statusKey;
    setForm((f) => formFromStatus(f, status as unknown as Record<string, unknown>));
  }, [statusKey, status]);

  const active = !!status;
  useEffect(() => {
    if (!shown || !active) return;
    const timer = setInterval(() => void useWatchStore.getState().refresh(true), WATCH_POLL_MS);
    return () => clearInterval(timer);
  }, [shown, active]);

  const paused = status?.paused === true;
  const HeaderIcon = active && !paused ? Eye : EyeOff;
  return (
    <div class="screen">
      <div class="screen-top">
        <header class="screen-header">
          <HeaderIcon aria-hidden="true" class="screen-header-icon" />
          <div>
            <h2 class="view-heading">WATCH FOLDER</h2>
            <p class="screen-lead">
              {status
                ? `${paused ? 'Paused — ' : 'Watching '}${status.watchDir} → ${status.outputDir}`
                : 'Converts every new image that lands in a folder you choose, and saves it to another folder.'}
            </p>
          </div>
        </header>
        {status ? <StatusPanel status={status} /> : <SetupForm form={form} setForm={setForm} />}
        <KeepRunning />
        <StoreMessage />
      </div>
      <EventLog form={form} />
    </div>
  );
}

function SetupForm({ form, setForm }: { form: WatchForm; setForm: (f: (old: WatchForm) => WatchForm) => void }) {
  const isStarting = useWatchStore((s) => s.isStarting);
  const patch = (p: Partial<WatchForm>) => setForm((f) => ({ ...f, ...p }));
  const inside = outputInsideWatched(form.watchDir, form.outputDir);
  const check = checkScheduleInput(form.schedule);
  const bothChosen = !!form.watchDir && !!form.outputDir;

  const start = () => {
    if (!check.ok) return;
    const config = buildWatchConfig(form, check.schedule);
    if (config) void useWatchStore.getState().start(config);
  };

  return (
    <section class="panel stack" aria-label="Set up">
      <FolderChoice
        label={form.watchDir ? 'Change Watch Folder' : 'Select Watch Folder'}
        path={form.watchDir}
        chosen={!!form.watchDir}
        onClick={async () => {
          const path = await chooseFolder('Select watch folder');
          if (path) patch({ watchDir: path });
        }}
      />
      <FolderChoice
        label={form.outputDir ? 'Change Output Folder' : 'Select Output Folder'}
        path={form.outputDir}
        chosen={!!form.outputDir && !inside}
        onClick={async () => {
          const path = await chooseFolder('Select output folder');
          if (path) patch({ outputDir: path });
        }}
      />
      {inside && (
        <p class="alert" role="alert">
          <strong>The output folder can't be the watched folder or inside it.</strong>
          {' Converted files would be picked up and converted again, over and over. Choose an output folder somewhere else.'}
        </p>
      )}
      <FormatAndQuality
        format={form.format}
        quality={form.quality}
        onFormat={(format) => patch({ format })}
        onQuality={(quality) => patch({ quality })}
      />
      <ScheduleEditor input={form.schedule} onChange={(schedule) => patch({ schedule })} message={check.ok ? null : check.message} />
      <label class="check">
        <input type="checkbox" checked={form.recursive} onChange={(e) => patch({ recursive: e.currentTarget.checked })} />
        Also watch the folders inside it
      </label>
      <label class="check">
        <input
          type="checkbox"
          checked={form.processExisting}
          onChange={(e) => patch({ processExisting: e.currentTarget.checked })}
        />
        Also convert files already in the folder
      </label>
      <ConflictPicker value={form.onConflict} onChange={(onConflict) => patch({ onConflict })} />
      {bothChosen && (
        <div>
          <button type="button" class="btn btn-action" disabled={inside || isStarting || !check.ok} onClick={start}>
            <Play aria-hidden="true" />
            {isStarting ? 'Starting…' : 'Start Watching'}
          </button>
        </div>
      )}
    </section>
  );
}

function ScheduleEditor({
  input,
  onChange,
  message,
}: {
  input: ScheduleInput;
  onChange: (s: ScheduleInput) => void;
  message: string | null;
}) {
  const name = useUniqueId();
  const set = (p: Partial<ScheduleInput>) => onChange({ ...input, ...p });
  return (
    <fieldset class="fieldset">
      <legend class="label">When to convert</legend>
      <label class="check">
        <input type="radio" name={name} checked={input.kind === 'live'} onChange={() => set({ kind: 'live' })} />
        As files arrive
      </label>
      <label class="check">
        <input type="radio" name={name} checked={input.kind === 'interval'} onChange={() => set({ kind: 'interval' })} />
        Every
        <input
          class="input input-small"
          type="text"
          inputMode="numeric"
          aria-label="Minutes between checks, 1 to 1440"
          value={input.minutes}
          onFocus={() => input.kind !== 'interval' && set({ kind: 'interval' })}
          onInput={(e) => {
            const digits = e.currentTarget.value.replace(/[^0-9]/g, '').slice(0, 4);
            e.currentTarget.value = digits;
            set({ kind: 'interval', minutes: digits });
          }}
        />
        minutes
      </label>
      <label class="check">
        <input type="radio" name={name} checked={input.kind === 'daily'} onChange={() => set({ kind: 'daily' })} />
        Daily at
        <input
          class="input input-small"
          type="time"
          aria-label="Time of day to check the folder"
          value={input.time}
          onFocus={() => input.kind !== 'daily' && set({ kind: 'daily' })}
          onInput={(e) => set({ kind: 'daily', time: e.currentTarget.value })}
        />
      </label>
      <p class="hint">
        Use one of the timed choices for a network drive or a cloud-synced folder — there, new files often aren't noticed as
        they arrive. A timed check looks through the folder at that time and converts anything new.
      </p>
      {message && (
        <p class="alert" role="alert">
          {message}
        </p>
      )}
    </fieldset>
  );
}

function Counter({ label, value, tip }: { label: string; value: number; tip?: string }) {
  return (
    <div class="stat-box counter" title={tip}>
      <span class="stat-label">{label}</span>
      <span class="stat-value">{String(value)}</span>
    </div>
  );
}

function StatusPanel({ status }: { status: WatchStatus }) {
  const raw = status as unknown as Record<string, unknown>;
  const lines = useMemo(() => watchStatusLines(raw, new Date()), [status]);
  const pending = positiveCount(raw.pendingCount);
  const skipped = positiveCount(raw.skippedCount);
  const reason = typeof status.pausedReason === 'string' ? status.pausedReason.trim() : '';
  return (
    <section class="panel stack" aria-label="Watch status">
      {status.paused && (
        <div class="alert" role="alert">
          <strong>Watching is paused</strong>
          <p>{reason || 'New images are not being converted right now.'}</p>
          <p>It carries on by itself once the problem is gone. Images that arrived in the meantime are picked up then.</p>
        </div>
      )}
      <div class="row wrap">
        <Counter label="Processed" value={status.processedCount} />
        {pending > 0 && <Counter label="Waiting" value={pending} tip="Images that have been found but not converted yet" />}
        {skipped > 0 && (
          <Counter label="Skipped" value={skipped} tip="Files left alone on purpose — see the log for the reason" />
        )}
        {status.errorCount > 0 && <Counter label="Errors" value={status.errorCount} />}
        <div class="spacer" />
        <button type="button" class="btn btn-stop" onClick={() => void useWatchStore.getState().stop()}>
          <Square aria-hidden="true" />
          Stop Watching
        </button>
      </div>
      <ul class="status-lines">
        {lines.map((line) => (
          <li key={line}>
            <Clock aria-hidden="true" />
            <span>{line}</span>
          </li>
        ))}
      </ul>
      {typeof status.lastError === 'string' && status.lastError !== '' && (
        <div class="box">
          <strong class="label">Last problem</strong>
          <p>{lastProblemText(status.lastError)}</p>
        </div>
      )}
      <p class="hint">The watch keeps running while you use the rest of the app. Press Stop Watching to change its settings.</p>
    </section>
  );
}

function KeepRunning() {
  const settings = useSettingsStore((s) => s.settings);
  const [message, setMessage] = useState<string | null>(null);
  const change = async (key: 'runInBackground' | 'launchAtLogin', value: boolean) => {
    setMessage(null);
    const saved = await useSettingsStore.getState().update({ [key]: value });
    if (!saved) setMessage(useSettingsStore.getState().error ?? "That setting couldn't be saved. Please try again.");
  };
  return (
    <section class="panel stack" aria-label="Keep it running">
      <h2 class="label">Keep it running</h2>
      <label class="check check-top">
        <input
          type="checkbox"
          checked={settings?.runInBackground === true}
          disabled={!settings}
          onChange={(e) => void change('runInBackground', e.currentTarget.checked)}
        />
        <span>
          <span class="semibold">Keep running in the background while watching</span>
          <span class="hint block">
            On: if you close the window while a folder is being watched, Korvane stays open in the system tray (the menu bar on
            a Mac) and keeps converting — quit it from its tray icon. Off: closing the window quits the app, and watching starts
            again the next time you open it.
          </span>
        </span>
      </label>
      <label class="check check-top">
        <input
          type="checkbox"
          checked={settings?.launchAtLogin === true}
          disabled={!settings}
          onChange={(e) => void change('launchAtLogin', e.currentTarget.checked)}
        />
        <span>
          <span class="semibold">Start Korvane when I sign in</span>
          <span class="hint block">
            When you sign in, Korvane starts by itself if a folder is being watched, so the watch carries on without you opening
            the app. With "keep running in the background" on, it starts in the system tray.
          </span>
        </span>
      </label>
      {message && (
        <p class="alert" role="alert">
          {message}
        </p>
      )}
    </section>
  );
}

function StoreMessage() {
  const error = useWatchStore((s) => s.error);
  if (!error) return null;
  return (
    <MessageBox tone="error" onDismiss={() => useWatchStore.getState().setError(null)}>
      {error}
    </MessageBox>
  );
}

function EventLog({ form }: { form: WatchForm }) {
  const events = useWatchStore((s) => s.events);
  const status = useWatchStore((s) => s.status);
  const watchDir = status ? status.watchDir : form.watchDir;
  const schedule = status ? scheduleFromStatus((status as unknown as Record<string, unknown>).schedule) : null;
  let empty = 'Start watching to see each image here as it is converted.';
  if (status) {
    empty =
      schedule && schedule.kind !== 'live'
        ? 'Images found at the next check are listed here as they are converted.'
        : 'Put an image in the watched folder and it is listed here once it has been converted.';
  }
  return (
    <section class="screen-fill" aria-label="Event log">
      <div class="row">
        <h2 class="section-title">EVENT LOG</h2>
        <div class="spacer" />
        {events.length > 0 && (
          <button type="button" class="btn btn-secondary btn-small" onClick={() => useWatchStore.getState().clearEvents()}>
            Clear
          </button>
        )}
      </div>
      {events.length === 0 ? (
        <p class="empty-box">{empty}</p>
      ) : (
        <ul class="watch-log">
          {events.map((line) => (
            <LogLine key={line.id} line={line} watchDir={watchDir} />
          ))}
        </ul>
      )}
    </section>
  );
}

const TONE_ICON = { success: CircleCheck, error: CircleX, skipped: CircleMinus } as const;

function LogLine({ line, watchDir }: { line: WatchLogLine; watchDir: string | null }) {
  const view = logEntryView(line.event, watchDir);
  const Icon = TONE_ICON[view.tone];
  return (
    <li class={clsx('watch-log-line', `watch-log-${view.tone}`)}>
      <Icon role="img" aria-label={view.iconLabel} />
      <div class="watch-log-text">
        <span class="semibold truncate" title={view.titleTip}>
          {view.title}
        </span>
        <span class="truncate" title={view.detailTip}>
          {view.detail}
        </span>
      </div>
      <time class="watch-log-time">{logTime(line.time)}</time>
    </li>
  );
}
