// "UPDATES" in the settings dialog: the automatic check, a check on request, and the offer.
import { CircleCheck, Download, ExternalLink, LoaderCircle, RefreshCw } from 'lucide-preact';
import { APP_VERSION } from '../config';
import { useSettingsStore } from '../store/settings';
import { useUpdateStore } from '../store/update';
import { useInstallRequest } from './installRequest';
import { downloadPercent, isBusy, releaseDateText, vendorHost, WAITING_FOR_CONVERSION } from './rules';
import { openWebsite } from './UpdateBanner';
import './update.css';

export function UpdatesSection() {
  const settings = useSettingsStore((s) => s.settings);
  const { update, checking, lastCheck, checkError } = useUpdateStore();
  const { waiting, request } = useInstallRequest();
  const automatic = settings ? settings.checkForUpdates === true : true;
  const version = update.info?.newVersion ?? '';

  let result = null;
  if (update.phase === 'idle' && lastCheck && lastCheck.available === false) {
    result = (
      <p class="update-ok">
        <CircleCheck aria-hidden="true" /> {`You're up to date (version ${lastCheck.currentVersion}).`}
      </p>
    );
  } else if (update.phase === 'available' && update.info) {
    const date = releaseDateText(update.info.releaseDate);
    const notes = (update.info.releaseNotes ?? '').trim();
    result = (
      <div class="update-offer">
        <p>{`Version ${version} is available${date ? ` (released ${date})` : ''}.`}</p>
        {notes && (
          <div class="update-notes update-notes-short">
            <p class="update-notes-title">What's new</p>
            <p class="update-notes-text">{notes}</p>
          </div>
        )}
        <OfferButtons retry={false} onRequest={request} />
      </div>
    );
  } else if (update.phase === 'downloading') {
    const percent = downloadPercent(update);
    result = (
      <p>
        <LoaderCircle class="spin" aria-hidden="true" />
        {` Downloading version ${version}${percent === null ? '…' : ` — ${Math.round(percent)}%`}`}
      </p>
    );
  } else if (update.phase === 'installing') {
    result = (
      <p>
        <LoaderCircle class="spin" aria-hidden="true" />
        {` Installing version ${version} — Korvane will close and reopen with the new version.`}
      </p>
    );
  } else if (update.phase === 'failed' && update.info) {
    result = (
      <div class="update-offer">
        <p role="alert" class="text-error">
          {`Version ${version} couldn't be installed. ${update.error} You are still on version ${update.info.currentVersion}.`}
        </p>
        <OfferButtons retry onRequest={request} />
      </div>
    );
  }

  return (
    <div class="settings-panel">
      <label class="check-row">
        <input
          type="checkbox"
          checked={automatic}
          onChange={(e) => void useSettingsStore.getState().update({ checkForUpdates: (e.currentTarget as HTMLInputElement).checked })}
        />
        <span>
          <span class="check-label">Check for updates automatically</span>
          <span class="hint check-line">
            {`Each time Korvane starts it asks ${vendorHost()} whether there is a newer version. If there is, a banner at the top of the window shows what's new and offers to install it. An update is only downloaded when you choose to install it.`}
          </span>
        </span>
      </label>
      <hr class="rule" />
      <div class="update-check-row">
        <button
          type="button"
          class="btn btn-secondary btn-small"
          disabled={checking || isBusy(update)}
          onClick={() => void useUpdateStore.getState().check()}
        >
          {checking ? (
            <>
              <LoaderCircle class="spin" aria-hidden="true" /> Checking…
            </>
          ) : (
            <>
              <Download aria-hidden="true" /> Check for Updates Now
            </>
          )}
        </button>
        <span>{`You have version ${APP_VERSION}.`}</span>
      </div>
      <div class="update-result" aria-live="polite">
        {result}
        {waiting && (update.phase === 'available' || update.phase === 'failed') && <p class="update-waiting">{WAITING_FOR_CONVERSION}</p>}
        {checkError && (
          <p class="text-error" role="alert">
            {checkError}
          </p>
        )}
      </div>
    </div>
  );
}

// "Install and restart" (or "Try again") and "Download from the website".
function OfferButtons({ retry, onRequest }: { retry: boolean; onRequest: () => void }) {
  return (
    <div class="update-buttons">
      <button type="button" class="btn btn-danger btn-small" onClick={onRequest}>
        {retry ? <RefreshCw aria-hidden="true" /> : <Download aria-hidden="true" />} {retry ? 'Try again' : 'Install and restart'}
      </button>
      <button type="button" class="btn btn-secondary btn-small" onClick={() => void openWebsite()}>
        <ExternalLink aria-hidden="true" /> Download from the website
      </button>
    </div>
  );
}
