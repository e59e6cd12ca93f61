// The web site's own files made from a run: the manifest, the tile configuration and the
// lines for the page's head, and the phase that writes them after the pictures.
import { converterApi } from '../../bridge/commands';
import { fileNameOf } from '../../bridge/format';
import { friendlyError, isCancelledError } from '../../bridge/errors';
import type { OnConflict } from '../../bridge/types';
import { joinPath, pathKey } from '../../rules/paths';
import { countConversion } from '../../store/inFlight';

export const DEFAULT_SITE_NAME = 'My Website';
export const DEFAULT_THEME_COLOR = '#ffffff';
// Link previews need an absolute address; the snippet's comment asks for the real one.
export const EXAMPLE_ORIGIN = 'https://example.com';
export const ICO_SIZES = [16, 32, 48];

export interface SiteSettings {
  name: string;
  themeColor: string;
}

export interface ProducedAsset {
  name: string;
  file: string;
  width: number;
  height: number;
}

export interface SiteFileStep {
  file: string;
  what: string;
  ok: boolean;
  savedAs?: string;
  message?: string;
}

export interface SiteFilesResult {
  files: SiteFileStep[];
  snippet: string;
}

export function normalizeThemeColor(text: string, fallback = DEFAULT_THEME_COLOR): string {
  const hex = String(text ?? '').trim().replace(/^#/, '');
  if (/^[0-9a-f]{3}$/i.test(hex)) return `#${[...hex].map((d) => d + d).join('').toLowerCase()}`;
  if (/^[0-9a-f]{6}$/i.test(hex)) return `#${hex.toLowerCase()}`;
  return fallback;
}

export function cleanSiteName(site: Pick<SiteSettings, 'name'>): string {
  // eslint-disable-next-line no-control-regex
  const name = String(site.name ?? '').replace(/[\u0000-\u001f]+/g, ' ').trim();
  return name === '' ? DEFAULT_SITE_NAME : name;
}

export function imageMimeType(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  switch ((dot >= 0 ? fileName.slice(dot + 1) : fileName).toLowerCase()) {
    case 'jpg':
    case 'jpeg':
      return 'image/jpeg';
    case 'webp':
      return 'image/webp';
    case 'avif':
      return 'image/avif';
    default:
      return 'image/png';
  }
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}

// Twelve characters counted by code points, so that no character is cut in half.
function shortName(name: string): string {
  const cut = Array.from(name).slice(0, 12).join('').trim();
  return cut === '' ? name : cut;
}

export function buildWebManifest(site: SiteSettings, produced: readonly ProducedAsset[]): string {
  const name = cleanSiteName(site);
  const colour = normalizeThemeColor(site.themeColor);
  const manifest = {
    name,
    short_name: shortName(name),
    icons: produced
      .filter((a) => a.name.startsWith('android-chrome-'))
      .map((a) => ({ src: a.file, sizes: `${a.width}x${a.height}`, type: imageMimeType(a.file) })),
    theme_color: colour,
    background_color: colour,
    display: 'standalone',
  };
  return `${JSON.stringify(manifest, null, 2)}\n`;
}

const TILES: readonly [string, string][] = [
  ['mstile-70x70', 'square70x70logo'],
  ['mstile-150x150', 'square150x150logo'],
  ['mstile-310x150', 'wide310x150logo'],
  ['mstile-310x310', 'square310x310logo'],
];

const producedNamed = (produced: readonly ProducedAsset[], name: string) => produced.find((a) => a.name === name);

export function buildBrowserConfig(site: SiteSettings, produced: readonly ProducedAsset[]): string {
  const lines = ['<?xml version="1.0" encoding="utf-8"?>', '<browserconfig>', '  <msapplication>', '    <tile>'];
  for (const [row, tag] of TILES) {
    const asset = producedNamed(produced, row);
    if (asset) lines.push(`      <${tag} src="${escapeHtml(asset.file)}"/>`);
  }
  lines.push(`      <TileColor>${normalizeThemeColor(site.themeColor)}</TileColor>`, '    </tile>', '  </msapplication>', '</browserconfig>');
  return `${lines.join('\n')}\n`;
}

export interface WrittenSiteFiles {
  ico: boolean;
  manifest: boolean;
  browserConfig: boolean;
}

export function buildHeadSnippet(site: SiteSettings, produced: readonly ProducedAsset[], written: WrittenSiteFiles): string {
  const colour = normalizeThemeColor(site.themeColor);
  const lines = ["<!-- Icons made with Korvane. Put the files in your site's top folder. -->"];
  if (written.ico) lines.push('<link rel="icon" href="/favicon.ico" sizes="any">');
  for (const s of [32, 16, 96]) {
    const asset = producedNamed(produced, `favicon-${s}x${s}`);
    if (asset) {
      lines.push(`<link rel="icon" type="${imageMimeType(asset.file)}" sizes="${s}x${s}" href="/${escapeHtml(asset.file)}">`);
    }
  }
  const touch = producedNamed(produced, 'apple-touch-icon-180');
  if (touch) lines.push(`<link rel="apple-touch-icon" sizes="180x180" href="/${escapeHtml(touch.file)}">`);
  if (written.manifest) lines.push('<link rel="manifest" href="/site.webmanifest">');
  lines.push(`<meta name="theme-color" content="${colour}">`);
  if (written.browserConfig) {
    lines.push(
      `<meta name="msapplication-TileColor" content="${colour}">`,
      '<meta name="msapplication-config" content="/browserconfig.xml">',
    );
  }
  const og = producedNamed(produced, 'og-image');
  const card = producedNamed(produced, 'twitter-card');
  if (og || card) {
    lines.push(`<!-- Link previews need the full address: replace ${EXAMPLE_ORIGIN} with your site's. -->`);
  }
  if (og) {
    lines.push(
      `<meta property="og:image" content="${EXAMPLE_ORIGIN}/${escapeHtml(og.file)}">`,
      `<meta property="og:image:width" content="${og.width}">`,
      `<meta property="og:image:height" content="${og.height}">`,
    );
  }
  if (card) {
    lines.push(
      '<meta name="twitter:card" content="summary_large_image">',
      `<meta name="twitter:image" content="${EXAMPLE_ORIGIN}/${escapeHtml(card.file)}">`,
    );
  }
  return `${lines.join('\n')}\n`;
}

async function step(file: string, what: string, write: () => Promise<string | null>): Promise<SiteFileStep> {
  try {
    const writtenPath = await countConversion(write);
    const savedAs = writtenPath ? fileNameOf(writtenPath) : null;
    return savedAs && savedAs !== file ? { file, what, ok: true, savedAs } : { file, what, ok: true };
  } catch (failure) {
    return { file, what, ok: false, message: isCancelledError(failure) ? 'Cancelled.' : friendlyError(failure) };
  }
}

// Each step runs whatever became of the one before; every write counts as a conversion in flight.
export async function writeSiteFiles(
  source: string,
  folder: string,
  site: SiteSettings,
  produced: readonly ProducedAsset[],
  onConflict: OnConflict,
): Promise<SiteFilesResult> {
  const icoTarget = joinPath(folder, 'favicon.ico');
  const files = [
    await step('favicon.ico', '16, 32, 48 px in one file', async () => {
      const result = await converterApi.writeIco(source, icoTarget, ICO_SIZES, onConflict);
      return typeof result?.outputPath === 'string' && result.outputPath !== '' ? result.outputPath : icoTarget;
    }),
    await step('site.webmanifest', 'lets phones install the site as an app', () =>
      converterApi.writeExportFile(joinPath(folder, 'site.webmanifest'), buildWebManifest(site, produced), onConflict),
    ),
    await step('browserconfig.xml', 'Windows tiles', () =>
      converterApi.writeExportFile(joinPath(folder, 'browserconfig.xml'), buildBrowserConfig(site, produced), onConflict),
    ),
  ];
  const snippet = buildHeadSnippet(site, produced, {
    ico: files[0].ok,
    manifest: files[1].ok,
    browserConfig: files[2].ok,
  });
  return { files, snippet };
}

// A row counts as saved under another name when the written path is not the target.
export function savedAsName(target: string, written: string): string | null {
  return pathKey(written) === pathKey(target) ? null : fileNameOf(written);
}
