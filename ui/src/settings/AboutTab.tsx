// About: the product, the maker's pages, and the open-source licences.
import { ExternalLink, X } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { integrationApi } from '../bridge/commands';
import { friendlyError } from '../bridge/errors';
import { APP_VERSION, PRODUCT_NAME } from '../config';
import { ModalFrame } from '../shell/ModalFrame';
import { useSettingsStore } from '../store/settings';
import { openSitePage } from '../update/sitePages';

const MAKER_LINES = ['Made by Ravelo Studio.', 'Thank you for using Korvane.'];

const PAGES = [
  { label: 'DOCS', path: '/docs/' },
  { label: 'SUPPORT', path: '/support/' },
  { label: 'PRIVACY', path: '/privacy-policy/' },
];

export function AboutTab() {
  const [licences, setLicences] = useState(false);
  const open = async (path: string) => {
    const failure = await openSitePage(path);
    if (failure) useSettingsStore.setState({ error: failure });
  };
  return (
    <div class="settings-tab-body settings-about">
      <div class="about-icon">
        <img src="/icon.png" alt="Korvane logo" />
      </div>
      <p class="about-name">{PRODUCT_NAME}</p>
      <span class="badge">{`VERSION ${APP_VERSION}`}</span>
      <div class="settings-panel">
        <p>
          Korvane converts your images to modern formats like AVIF and WebP. Every image is converted on this computer — your
          pictures are never uploaded anywhere.
        </p>
      </div>
      {MAKER_LINES.map((line) => (
        <p key={line} class="about-maker">
          {line}
        </p>
      ))}
      <div class="settings-buttons about-buttons">
        {PAGES.map((page) => (
          <button key={page.path} type="button" class="btn btn-secondary btn-small" onClick={() => void open(page.path)}>
            <ExternalLink aria-hidden="true" /> {page.label}
          </button>
        ))}
        <button type="button" class="btn btn-secondary btn-small" onClick={() => setLicences(true)}>
          OPEN-SOURCE LICENCES
        </button>
      </div>
      {licences && <LicencesViewer onClose={() => setLicences(false)} />}
    </div>
  );
}

function LicencesViewer({ onClose }: { onClose: () => void }) {
  const [text, setText] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    integrationApi.getThirdPartyNotices().then(
      (reply) => alive && setText(typeof reply === 'string' ? reply : ''),
      (failure) => alive && setError(`The licence list couldn't be loaded: ${friendlyError(failure)}`),
    );
    return () => {
      alive = false;
    };
  }, []);
  return (
    <ModalFrame labelledBy="licences-title" onClose={onClose} class="licences-dialog" stackingClass="z-licences">
      <div class="settings-titlebar">
        <h2 id="licences-title" class="settings-title licences-title">
          Open-source licences
        </h2>
        <button type="button" class="btn btn-secondary btn-small" aria-label="Close the licences" onClick={onClose}>
          <X aria-hidden="true" /> CLOSE
        </button>
      </div>
      <div class="licences-body">
        {error ? (
          <p class="text-error" role="alert">
            {error}
          </p>
        ) : text === null ? (
          <p>Loading…</p>
        ) : (
          <pre class="licences-text">{text}</pre>
        )}
      </div>
    </ModalFrame>
  );
}
