// The web site's picture set from one source, then favicon.ico, the manifest, the tile
// configuration and the lines for the page's head.
import { Copy, FolderOpen } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { converterApi } from '../../bridge/commands';
import { friendlyError } from '../../bridge/errors';
import type { OnConflict } from '../../bridge/types';
import { ConflictPicker } from '../../controls/ConflictPicker';
import { ChosenPaths, GeneratingLine, GeneratorButtons, ranSomething, Tips } from '../common/GeneratorParts';
import { useSourceAndFolder } from '../common/pickers';
import { AssetCards, AssetRunReport, AssetTabs } from './AssetRunReport';
import { ASSET_POLICIES, useAssetRunner } from './assetRunner';
import { WEB_CATALOGUE, WEB_CATEGORIES, webRowOptions } from './catalogue';
import { DEFAULT_SITE_NAME, DEFAULT_THEME_COLOR, normalizeThemeColor, writeSiteFiles, type SiteFilesResult } from './siteFiles';
import '../common/views.css';

const TIPS = [
  'Use a square image (at least 512x512 pixels) for best results',
  'PNG format preserves transparency for icons',
  'favicon.ico, site.webmanifest and browserconfig.xml are written for you',
  'After a run you get the HTML to paste into your page, ready to copy',
];

export function WebAssetsView() {
  const { runner, status } = useAssetRunner();
  const { source, folder, error, setError, chooseSource, chooseFolder, clear } = useSourceAndFolder(
    'Select source image (use a large, square image for best results)',
    'Select output folder for web assets',
  );
  const [tab, setTab] = useState(WEB_CATEGORIES[0]);
  const [onConflict, setOnConflict] = useState<OnConflict>('overwrite');
  const [siteName, setSiteName] = useState(DEFAULT_SITE_NAME);
  const [themeColor, setThemeColor] = useState(DEFAULT_THEME_COLOR);
  const [writing, setWriting] = useState(false);
  const [siteFiles, setSiteFiles] = useState<SiteFilesResult | null>(null);
  const [copied, setCopied] = useState(false);
  const busy = status.isGenerating || writing;

  const generate = async () => {
    if (!source || !folder || writing) return;
    setSiteFiles(null);
    setCopied(false);
    const outcome = await runner.run(WEB_CATALOGUE, source, folder, webRowOptions, {
      onConflict,
      tool: 'webassets',
      noun: 'web assets',
    });
    if (!outcome || outcome.stopped || outcome.produced.length === 0) return;
    setWriting(true);
    try {
      const site = { name: siteName, themeColor: normalizeThemeColor(themeColor) };
      setSiteFiles(await writeSiteFiles(source, folder, site, outcome.produced, onConflict));
    } finally {
      setWriting(false);
    }
  };

  const copy = async () => {
    if (!siteFiles) return;
    try {
      await navigator.clipboard.writeText(siteFiles.snippet);
      setCopied(true);
    } catch (failure) {
      console.error('Clipboard write failed:', failure);
      setError('Couldn\'t copy automatically — select the text and press Ctrl+C (Cmd+C on a Mac).');
    }
  };

  const openFolder = async () => {
    if (!folder) return;
    try {
      await converterApi.openPath(folder);
    } catch (failure) {
      setError(`Couldn't open the output folder: ${friendlyError(failure)}`);
    }
  };

  return (
    <div class="screen screen-scroll">
      <header class="screen-header">
        <div>
          <h2 class="view-heading">WEB ASSETS GENERATOR</h2>
          <p class="screen-lead">Generate all favicon, PWA, and app icon sizes for developers</p>
        </div>
      </header>
      <GeneratorButtons
        status={status}
        source={source}
        folder={folder}
        busy={busy}
        canGenerate={!!source && !!folder && !busy}
        generateLabel="Generate All Assets"
        cancelLabel="Cancel generating web assets"
        showReset={!busy && ranSomething(status)}
        onSource={chooseSource}
        onFolder={chooseFolder}
        onGenerate={() => void generate()}
        onCancel={() => void runner.cancel()}
        onReset={() => {
          clear();
          setSiteFiles(null);
          setCopied(false);
          runner.reset();
        }}
      />
      <ChosenPaths source={source} folder={folder} />
      <div class="row wrap">
        <ConflictPicker value={onConflict} onChange={setOnConflict} disabled={busy} allowed={ASSET_POLICIES} />
        <label class="row">
          <span class="label">Site name:</span>
          <input
            class="input input-medium"
            maxLength={60}
            value={siteName}
            disabled={busy}
            onInput={(e) => setSiteName(e.currentTarget.value)}
          />
        </label>
        <label class="row">
          <span class="label">Theme color:</span>
          <input
            type="color"
            class="colour-input"
            aria-label="Theme color"
            value={normalizeThemeColor(themeColor)}
            disabled={busy}
            onInput={(e) => setThemeColor(e.currentTarget.value)}
          />
        </label>
        <span class="hint">Used in site.webmanifest and browserconfig.xml.</span>
      </div>
      {error && (
        <p class="alert" role="alert">
          {error}
        </p>
      )}
      <GeneratingLine status={status} />
      <AssetRunReport status={status} />
      {writing && <p role="status">Writing favicon.ico and the site files…</p>}
      {siteFiles && !busy && (
        <section class="box stack" aria-label="Site files">
          <div class="row">
            <h2 class="section-title grow">Site files</h2>
            <button type="button" class="btn btn-secondary btn-small" onClick={() => void openFolder()}>
              <FolderOpen aria-hidden="true" />
              Open folder
            </button>
          </div>
          <ul class="report-list">
            {siteFiles.files.map((f) =>
              f.ok ? (
                <li key={f.file}>
                  <strong>{f.file}</strong>
                  {` — ${f.what}${f.savedAs ? ` (saved as ${f.savedAs})` : ''}`}
                </li>
              ) : (
                <li key={f.file} class="text-error">{`${f.file} couldn't be written: ${f.message || 'unknown reason'}`}</li>
              ),
            )}
          </ul>
          <div class="row">
            <span class="grow">Paste this into the &lt;head&gt; of your page:</span>
            <button type="button" class="btn btn-primary btn-small" onClick={() => void copy()}>
              <Copy aria-hidden="true" />
              {copied ? 'Copied' : 'Copy'}
            </button>
          </div>
          <pre class="snippet" tabIndex={0} aria-label="HTML to paste into your page's head">
            {siteFiles.snippet}
          </pre>
        </section>
      )}
      <AssetTabs categories={WEB_CATEGORIES} rows={WEB_CATALOGUE} shown={tab} onShow={setTab} status={status} />
      <AssetCards rows={WEB_CATALOGUE.filter((r) => r.category === tab)} status={status} activeClass="asset-active-blue" />
      <Tips title="Tips for developers:" tips={TIPS} />
    </div>
  );
}
