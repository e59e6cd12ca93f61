// The update banner under the header: the offer, the download, or the failed install.
import clsx from 'clsx';
import { ChevronDown, ChevronUp, Download, ExternalLink, LoaderCircle, RefreshCw, TriangleAlert, X } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { formatBytes } from '../bridge/format';
import { useUIStore } from '../store/ui';
import { useUpdateStore } from '../store/update';
import { useInstallRequest } from './installRequest';
import { availableText, bannerVisible, downloadPercent, releaseDateText, WAITING_FOR_CONVERSION } from './rules';
import { openSitePage } from './sitePages';
import './update.css';

export async function openWebsite() {
  const failure = await openSitePage();
  if (failure) useUIStore.getState().setNotice({ tone: 'error', message: failure });
}

export function UpdateBanner() {
  const update = useUpdateStore((s) => s.update);
  const { waiting, request } = useInstallRequest();
  const [notesOpen, setNotesOpen] = useState(false);
  if (!bannerVisible(update) || !update.info) return null;
  const version = update.info.newVersion ?? '';
  const waitingLine = waiting && <p class="update-waiting">{WAITING_FOR_CONVERSION}</p>;

  if (update.phase === 'downloading' || update.phase === 'installing') {
    const percent = downloadPercent(update);
    let line: string;
    if (update.phase === 'installing') {
      line = `Installing Korvane ${version} — the app will close and reopen with the new version.`;
    } else if (percent !== null) {
      line = `Downloading Korvane ${version}… ${formatBytes(update.downloaded)} of ${formatBytes(update.total ?? 0)} (${Math.round(percent)}%)`;
    } else if (update.downloaded > 0) line = `Downloading Korvane ${version}… ${formatBytes(update.downloaded)} so far`;
    else line = `Downloading Korvane ${version}…`;
    return (
      <div class="update-banner update-banner-pale" role="status" aria-live="polite">
        <p class="update-line">
          <LoaderCircle class="spin" aria-hidden="true" /> {line}
        </p>
        {update.phase === 'downloading' && (
          <>
            <div
              class="progress-comic update-progress"
              role="progressbar"
              aria-label="Update download progress"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent === null ? undefined : Math.round(percent)}
            >
              <div
                class={clsx('progress-comic-fill', percent === null && 'progress-animate')}
                style={{ width: `${percent === null ? 100 : percent}%` }}
              />
            </div>
            <p class="update-small">Keep Korvane open. It restarts by itself when the update is ready.</p>
          </>
        )}
      </div>
    );
  }

  if (update.phase === 'failed') {
    return (
      <div class="update-banner update-banner-failed" role="alert">
        <div class="update-row">
          <TriangleAlert aria-hidden="true" />
          <div class="update-text">
            <p>
              <strong>{`Korvane ${version} couldn't be installed.`}</strong>
            </p>
            <p>{update.error}</p>
            <p>
              {`You are still on version ${update.info.currentVersion}. You can try again, or download the new version from the website and install it yourself.`}
            </p>
          </div>
          <div class="update-buttons">
            <button type="button" class="btn-comic" onClick={request}>
              <RefreshCw aria-hidden="true" /> Try again
            </button>
            <button type="button" class="btn-comic" onClick={() => void openWebsite()}>
              <ExternalLink aria-hidden="true" /> Download from the website
            </button>
            <button type="button" class="btn-icon" aria-label="Dismiss update message" onClick={() => useUpdateStore.getState().dismiss()}>
              <X aria-hidden="true" />
            </button>
          </div>
        </div>
        {waitingLine}
      </div>
    );
  }

  const date = releaseDateText(update.info.releaseDate);
  const notes = (update.info.releaseNotes ?? '').trim();
  return (
    <div class="update-banner update-banner-pale">
      <div class="update-row">
        <Download aria-hidden="true" />
        <p class="update-text">
          <strong>{availableText(update.info)}</strong>
          {date && ` Released ${date}.`}
        </p>
        <div class="update-buttons">
          {notes && (
            <button type="button" class="btn-comic" aria-expanded={notesOpen} onClick={() => setNotesOpen(!notesOpen)}>
              What's new {notesOpen ? <ChevronUp aria-hidden="true" /> : <ChevronDown aria-hidden="true" />}
            </button>
          )}
          <button type="button" class="btn-comic btn-comic-accent" onClick={request}>
            <Download aria-hidden="true" /> Install and restart
          </button>
          <button
            type="button"
            class="btn-icon"
            aria-label="Not now — hide this update message"
            title="Not now"
            onClick={() => useUpdateStore.getState().dismiss()}
          >
            <X aria-hidden="true" />
          </button>
        </div>
      </div>
      {notesOpen && notes && (
        <div class="update-notes">
          <p class="update-notes-title">{`What's new in ${version}`}</p>
          <p class="update-notes-text">{notes}</p>
        </div>
      )}
      {waitingLine}
    </div>
  );
}
