// Every picture size of the chosen social platforms from one source, on the asset runner.
import clsx from 'clsx';
import { useState } from 'preact/hooks';
import type { OnConflict } from '../../bridge/types';
import { ConflictPicker } from '../../controls/ConflictPicker';
import { AssetCards, AssetRunReport, AssetTabs } from '../assets/AssetRunReport';
import { ASSET_POLICIES, useAssetRunner } from '../assets/assetRunner';
import { ChosenPaths, GeneratingLine, GeneratorButtons, ranSomething, Tips } from '../common/GeneratorParts';
import { useSourceAndFolder } from '../common/pickers';
import { PLATFORMS, selectedRows, SOCIAL_CATALOGUE, socialRowOptions } from './catalogue';
import '../common/views.css';

const TIPS = [
  'Use a high-resolution image (at least 2560x1440) for best quality',
  'Images are scaled and center-cropped to each exact size — never stretched',
  'For best results, use images with the subject centered',
  'Profile images should have faces centered',
];

export function SocialView() {
  const { runner, status } = useAssetRunner();
  const { source, folder, error, chooseSource, chooseFolder, clear } = useSourceAndFolder(
    'Select source image (use a high-resolution image for best results)',
    'Select output folder for social media images',
  );
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set(PLATFORMS));
  const [tab, setTab] = useState(PLATFORMS[0]);
  const [onConflict, setOnConflict] = useState<OnConflict>('overwrite');
  const rows = selectedRows(selected);
  const generating = status.isGenerating;

  const toggle = (platform: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(platform)) next.delete(platform);
      else next.add(platform);
      return next;
    });

  return (
    <div class="screen screen-scroll">
      <header class="screen-header">
        <div>
          <h2 class="view-heading">SOCIAL MEDIA GENERATOR</h2>
          <p class="screen-lead">Generate perfectly sized images for all your social platforms</p>
        </div>
      </header>
      <section class="stack-tight" aria-label="Platforms">
        <div class="row">
          <span class="label">Platforms:</span>
          <button type="button" class="link-button" onClick={() => setSelected(new Set(PLATFORMS))}>
            Select All
          </button>
          <span aria-hidden="true">|</span>
          <button type="button" class="link-button" onClick={() => setSelected(new Set())}>
            Deselect All
          </button>
        </div>
        <div class="row wrap">
          {PLATFORMS.map((p) => (
            <button
              key={p}
              type="button"
              class={clsx('btn', 'btn-small', selected.has(p) ? 'btn-primary' : 'btn-secondary')}
              aria-pressed={selected.has(p)}
              disabled={generating}
              onClick={() => toggle(p)}
            >
              {p}
            </button>
          ))}
        </div>
      </section>
      <GeneratorButtons
        status={status}
        source={source}
        folder={folder}
        busy={generating}
        canGenerate={!!source && !!folder && rows.length > 0 && !generating}
        generateLabel={`Generate (${rows.length} sizes)`}
        cancelLabel="Cancel generating social media images"
        showReset={!generating && ranSomething(status)}
        onSource={chooseSource}
        onFolder={chooseFolder}
        onGenerate={() => {
          if (!source || !folder || rows.length === 0) return;
          void runner.run(rows, source, folder, socialRowOptions, { onConflict, tool: 'social', noun: 'social media images' });
        }}
        onCancel={() => void runner.cancel()}
        onReset={() => {
          clear();
          runner.reset();
        }}
      />
      <ChosenPaths source={source} folder={folder} />
      <ConflictPicker value={onConflict} onChange={setOnConflict} disabled={generating} allowed={ASSET_POLICIES} />
      {error && (
        <p class="alert" role="alert">
          {error}
        </p>
      )}
      <GeneratingLine status={status} />
      <AssetRunReport status={status} />
      <AssetTabs
        categories={PLATFORMS}
        rows={SOCIAL_CATALOGUE}
        shown={tab}
        onShow={setTab}
        status={status}
        dimmed={(p) => !selected.has(p)}
      />
      {selected.has(tab) ? (
        <AssetCards rows={SOCIAL_CATALOGUE.filter((r) => r.category === tab)} status={status} activeClass="asset-active-pink" />
      ) : (
        <p class="empty-box">This platform is not selected. Enable it above to include in generation.</p>
      )}
      <Tips title="Tips for creators:" tips={TIPS} />
    </div>
  );
}
