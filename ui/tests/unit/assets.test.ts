import { describe, expect, it, vi } from 'vitest';
import { HOST } from '../../src/bridge/hostNames';
import type { ConversionResult } from '../../src/bridge/types';
import { useConversionStore } from '../../src/store/conversion';
import { useHistoryStore } from '../../src/store/history';
import { countConversion, useInFlightStore } from '../../src/store/inFlight';
import { useUIStore } from '../../src/store/ui';
import { assetRunNotification, BUSY_ELSEWHERE, createAssetRunner, mostFrequentFormat } from '../../src/views/assets/assetRunner';
import { assetFileName, WEB_CATALOGUE, WEB_CATEGORIES, webRowOptions, type AssetSpec } from '../../src/views/assets/catalogue';
import {
  buildBrowserConfig,
  buildHeadSnippet,
  buildWebManifest,
  cleanSiteName,
  escapeHtml,
  imageMimeType,
  normalizeThemeColor,
  writeSiteFiles,
  type ProducedAsset,
} from '../../src/views/assets/siteFiles';
import { PLATFORMS, selectedRows, SOCIAL_CATALOGUE, socialRowOptions } from '../../src/views/social/catalogue';
import { deferred, flush, type FakeTransport } from '../support/fakeTransport';

describe('the catalogues', () => {
  it('has 31 web rows in six tabs and 35 social rows on nine platforms', () => {
    expect(WEB_CATALOGUE).toHaveLength(31);
    expect(new Set(WEB_CATALOGUE.map((r) => r.category))).toEqual(new Set(WEB_CATEGORIES));
    expect(WEB_CATALOGUE.filter((r) => r.format === 'jpg').map((r) => r.name)).toEqual(['og-image', 'twitter-card']);
    expect(SOCIAL_CATALOGUE).toHaveLength(35);
    expect(PLATFORMS.map((p) => SOCIAL_CATALOGUE.filter((r) => r.category === p).length)).toEqual([6, 5, 2, 5, 3, 4, 4, 3, 3]);
    expect(SOCIAL_CATALOGUE.filter((r) => r.format === 'png').map((r) => r.name)).toEqual(['discord-avatar', 'discord-server-icon']);
    expect(selectedRows(new Set(['TikTok'])).map((r) => [r.name, r.width, r.height])).toEqual([
      ['tiktok-video', 1080, 1920],
      ['tiktok-profile', 200, 200],
    ]);
  });

  it('crops every row to its size, PNG lossless for the web and never for social', () => {
    const icon = WEB_CATALOGUE[0];
    expect(webRowOptions(icon)).toEqual({
      format: 'png',
      quality: 100,
      speed: 4,
      lossless: true,
      chromaSubsampling: 'Yuv420',
      stripMetadata: true,
      resize: { type: 'cover', width: 16, height: 16 },
      resizeAlgorithm: 'lanczos',
      lockAspectRatio: false,
      preventUpscale: false,
    });
    expect(webRowOptions(WEB_CATALOGUE[23])).toMatchObject({ format: 'jpg', quality: 85, lossless: false });
    const discord = SOCIAL_CATALOGUE.find((r) => r.name === 'discord-avatar')!;
    expect(socialRowOptions(discord)).toMatchObject({ format: 'png', quality: 90, lossless: false, resize: { type: 'cover', width: 128, height: 128 } });
  });
});

describe('text builders', () => {
  it.each([
    ['#AbC', '#aabbcc'],
    [' aabbcc ', '#aabbcc'],
    ['#A1B2C3', '#a1b2c3'],
    ['##abc', '#ffffff'],
    ['#abcd', '#ffffff'],
    ['red', '#ffffff'],
    ['', '#ffffff'],
  ])('theme colour %j is %j', (text, colour) => expect(normalizeThemeColor(text)).toBe(colour));

  it.each([
    ['   ', 'My Website'],
    ['\u0001\u0002\t\n', 'My Website'],
    [' Acme\u0000\u0001Shop ', 'Acme Shop'],
  ])('site name %j is %j', (name, cleaned) => expect(cleanSiteName({ name })).toBe(cleaned));

  it.each([
    ['a.JPG', 'image/jpeg'],
    ['a.jpeg', 'image/jpeg'],
    ['a.webp', 'image/webp'],
    ['a.b.avif', 'image/avif'],
    ['png', 'image/png'],
    ['a.gif', 'image/png'],
  ])('%s is %s', (file, type) => expect(imageMimeType(file)).toBe(type));

  it('escapes the ampersand first', () => expect(escapeHtml(`&lt;"'>`)).toBe('&amp;lt;&quot;&apos;&gt;'));
});

const all = (): ProducedAsset[] =>
  WEB_CATALOGUE.map((r) => ({ name: r.name, file: assetFileName(r), width: r.width, height: r.height }));

describe('site files of a full run', () => {
  const site = { name: 'My Website', themeColor: '#ffffff' };

  it('manifest', () =>
    expect(buildWebManifest(site, all())).toBe(`{
  "name": "My Website",
  "short_name": "My Website",
  "icons": [
    {
      "src": "android-chrome-192x192.png",
      "sizes": "192x192",
      "type": "image/png"
    },
    {
      "src": "android-chrome-384x384.png",
      "sizes": "384x384",
      "type": "image/png"
    },
    {
      "src": "android-chrome-512x512.png",
      "sizes": "512x512",
      "type": "image/png"
    }
  ],
  "theme_color": "#ffffff",
  "background_color": "#ffffff",
  "display": "standalone"
}
`));

  it('tile configuration', () =>
    expect(buildBrowserConfig(site, all())).toBe(`<?xml version="1.0" encoding="utf-8"?>
<browserconfig>
  <msapplication>
    <tile>
      <square70x70logo src="mstile-70x70.png"/>
      <square150x150logo src="mstile-150x150.png"/>
      <wide310x150logo src="mstile-310x150.png"/>
      <square310x310logo src="mstile-310x310.png"/>
      <TileColor>#ffffff</TileColor>
    </tile>
  </msapplication>
</browserconfig>
`));

  it('head snippet', () =>
    expect(buildHeadSnippet(site, all(), { ico: true, manifest: true, browserConfig: true })).toBe(`<!-- Icons made with Korvane. Put the files in your site's top folder. -->
<link rel="icon" href="/favicon.ico" sizes="any">
<link rel="icon" type="image/png" sizes="32x32" href="/favicon-32x32.png">
<link rel="icon" type="image/png" sizes="16x16" href="/favicon-16x16.png">
<link rel="icon" type="image/png" sizes="96x96" href="/favicon-96x96.png">
<link rel="apple-touch-icon" sizes="180x180" href="/apple-touch-icon-180.png">
<link rel="manifest" href="/site.webmanifest">
<meta name="theme-color" content="#ffffff">
<meta name="msapplication-TileColor" content="#ffffff">
<meta name="msapplication-config" content="/browserconfig.xml">
<!-- Link previews need the full address: replace https://example.com with your site's. -->
<meta property="og:image" content="https://example.com/og-image.jpg">
<meta property="og:image:width" content="1200">
<meta property="og:image:height" content="630">
<meta name="twitter:card" content="summary_large_image">
<meta name="twitter:image" content="https://example.com/twitter-card.jpg">
`));
});

describe('site files of a partial run', () => {
  // Twelve characters by code points: the slices never split a surrogate pair.
  const site = { name: 'Pizza 🍕🍕🍕🍕🍕🍕🍕🍕', themeColor: '#AbC' };
  const produced: ProducedAsset[] = [
    { name: 'favicon-32x32', file: 'favicon-32x32-1.png', width: 32, height: 32 },
    { name: 'android-chrome-384x384', file: 'android-chrome-384x384.png', width: 384, height: 384 },
    { name: 'mstile-70x70', file: `a"b'<&>.png`, width: 70, height: 70 },
    { name: 'mstile-144x144', file: 'mstile-144x144.png', width: 144, height: 144 },
    { name: 'og-image', file: 'og-image-2.jpg', width: 1200, height: 630 },
  ];

  it('manifest', () =>
    expect(buildWebManifest(site, produced)).toBe(`{
  "name": "Pizza 🍕🍕🍕🍕🍕🍕🍕🍕",
  "short_name": "Pizza 🍕🍕🍕🍕🍕🍕",
  "icons": [
    {
      "src": "android-chrome-384x384.png",
      "sizes": "384x384",
      "type": "image/png"
    }
  ],
  "theme_color": "#aabbcc",
  "background_color": "#aabbcc",
  "display": "standalone"
}
`));

  it('trims a short name cut at a blank, and lists no icons as an empty array', () => {
    const manifest = JSON.parse(buildWebManifest({ name: 'Twelve Chars And More', themeColor: '' }, []));
    expect(manifest).toMatchObject({ short_name: 'Twelve Chars', icons: [] });
    expect(buildWebManifest({ name: 'x', themeColor: '' }, [])).toContain('"icons": [],');
  });

  it('tile configuration', () =>
    expect(buildBrowserConfig(site, produced)).toBe(`<?xml version="1.0" encoding="utf-8"?>
<browserconfig>
  <msapplication>
    <tile>
      <square70x70logo src="a&quot;b&apos;&lt;&amp;&gt;.png"/>
      <TileColor>#aabbcc</TileColor>
    </tile>
  </msapplication>
</browserconfig>
`));

  it('head snippet', () =>
    expect(buildHeadSnippet(site, produced, { ico: false, manifest: true, browserConfig: false })).toBe(`<!-- Icons made with Korvane. Put the files in your site's top folder. -->
<link rel="icon" type="image/png" sizes="32x32" href="/favicon-32x32-1.png">
<link rel="manifest" href="/site.webmanifest">
<meta name="theme-color" content="#aabbcc">
<!-- Link previews need the full address: replace https://example.com with your site's. -->
<meta property="og:image" content="https://example.com/og-image-2.jpg">
<meta property="og:image:width" content="1200">
<meta property="og:image:height" content="630">
`));
});

describe('writing the site files', () => {
  it('counts each write in flight, goes on after a failure, and names a renamed file', async ({ native }) => {
    const seen: number[] = [];
    native
      .on('write_ico', () => {
        seen.push(useInFlightStore.getState().count);
        return Promise.reject('Failed to decode image: truncated');
      })
      .on('write_export_file', ({ path }) => {
        seen.push(useInFlightStore.getState().count);
        return String(path).endsWith('.xml') ? String(path).replace('.xml', '-1.xml') : path;
      });
    const result = await writeSiteFiles('/in/badge.png', '/out', { name: 'S', themeColor: '#fff' }, all(), 'rename');
    expect(seen).toEqual([1, 1, 1]);
    expect(useInFlightStore.getState().count).toBe(0);
    expect(native.callsOf('write_ico')[0].args).toEqual({ inputPath: '/in/badge.png', outputPath: '/out/favicon.ico', sizes: [16, 32, 48], onConflict: 'rename' });
    expect(result.files).toEqual([
      {
        file: 'favicon.ico',
        what: '16, 32, 48 px in one file',
        ok: false,
        message: "This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported (truncated).",
      },
      { file: 'site.webmanifest', what: 'lets phones install the site as an app', ok: true },
      { file: 'browserconfig.xml', what: 'Windows tiles', ok: true, savedAs: 'browserconfig-1.xml' },
    ]);
    expect(result.snippet).not.toContain('favicon.ico');
    expect(result.snippet).toContain('<meta name="msapplication-config" content="/browserconfig.xml">');
  });
});

const rows: AssetSpec[] = [
  { name: 'one', width: 10, height: 10, format: 'png', category: 'A' },
  { name: 'two', width: 20, height: 20, format: 'jpg', category: 'A' },
  { name: 'three', width: 30, height: 30, format: 'jpg', category: 'B' },
];

const converted = (outputPath: string, originalSize = 1000, newSize = 100, warnings: string[] = []): ConversionResult => ({
  inputPath: '/in/src.png',
  outputPath,
  originalSize,
  newSize,
  width: 1,
  height: 1,
  durationMs: 1,
  reductionPercent: 90,
  warnings,
});

function unfocused(native: FakeTransport) {
  vi.spyOn(document, 'hasFocus').mockReturnValue(false);
  native.on(HOST.notificationPermission, true).on(HOST.notificationShow, null);
}
const shown = (native: FakeTransport) => native.callsOf(HOST.notificationShow).map((c) => c.args);
const settings = { onConflict: 'overwrite' as const, tool: 'webassets' as const, noun: 'web assets' };

describe('the asset runner', () => {
  it('converts row after row, and reports renames, warnings, failures, totals and history', async ({ native }) => {
    unfocused(native);
    const inFlight: number[] = [];
    native.on('convert_image', ({ outputPath, onConflict }) => {
      inFlight.push(useInFlightStore.getState().count);
      expect(onConflict).toBe('overwrite');
      if (String(outputPath).endsWith('two.jpg')) return converted('/out/./two-1.jpg', 1000, 200, ['Colour profile dropped', 'again']);
      if (String(outputPath).endsWith('three.jpg')) return Promise.reject('Failed to encode image');
      return converted(String(outputPath), 1000, 100);
    });
    const runner = createAssetRunner();
    const outcome = await runner.run(rows, '/in/src.png', '/out', () => ({}) as never, settings);
    expect(inFlight).toEqual([1, 1, 1]);
    expect(outcome).toEqual({
      stopped: false,
      produced: [
        { name: 'one', file: 'one.png', width: 10, height: 10 },
        { name: 'two', file: 'two-1.jpg', width: 20, height: 20 },
      ],
    });
    expect(runner.status.getState()).toMatchObject({
      isGenerating: false,
      cancelled: false,
      current: 3,
      total: 3,
      completed: ['one', 'two'],
      renamed: [{ name: 'two', savedAs: 'two-1.jpg' }],
      warnings: [{ name: 'two', message: 'Colour profile dropped again' }],
      errors: [{ name: 'three', message: 'Failed to encode image' }],
    });
    expect(useConversionStore.getState().progress).toBeNull();
    expect(useUIStore.getState()).toMatchObject({ sessionFilesConverted: 2, sessionBytesSaved: 700 });
    expect(useHistoryStore.getState().entries[0]).toMatchObject({
      tool: 'webassets',
      inputName: 'src.png → 2 web assets',
      outputFormat: 'png',
      originalSize: 1000,
      newSize: 300,
      batchInfo: { successCount: 2, errorCount: 1 },
    });
    await flush();
    expect(shown(native)).toEqual([{ title: 'Assets generated', body: '2 of 3 files generated, 1 failed.' }]);
  });

  it.each([
    [3, 3, 0, { title: 'Assets generated', body: '3 files requested.' }],
    [31, 30, 1, { title: 'Assets generated', body: '30 of 31 files generated, 1 failed.' }],
    [31, 0, 31, { title: "Assets couldn't be generated", body: '31 files failed. Open Korvane to see why.' }],
  ])('announces %i requested, %i produced, %i failed', (n, p, f, notification) =>
    expect(assetRunNotification(n, p, f)).toEqual(notification),
  );

  it('announces no success when every row failed, and keeps the format of the rows in the history', async ({ native }) => {
    unfocused(native);
    native.on('convert_image', () => Promise.reject('Failed to decode image'));
    const runner = createAssetRunner();
    expect(await runner.run(rows, '/in/src.png', '/out', () => ({}) as never, settings)).toEqual({ stopped: false, produced: [] });
    await flush();
    expect(shown(native)).toEqual([{ title: "Assets couldn't be generated", body: '3 files failed. Open Korvane to see why.' }]);
    expect(useHistoryStore.getState().entries[0]).toMatchObject({ outputFormat: 'jpg', batchInfo: { successCount: 0, errorCount: 3 } });
    expect(useUIStore.getState().sessionFilesConverted).toBe(0);
  });

  it('stops at the next row boundary when cancelled between rows, keeping what was done', async ({ native }) => {
    unfocused(native);
    const replies: ReturnType<typeof deferred<ConversionResult>>[] = [];
    native
      .on('convert_image', () => {
        const d = deferred<ConversionResult>();
        replies.push(d);
        return d.promise;
      })
      .on('cancel_conversion', () => Promise.reject('No conversion in progress'));
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => {});
    const runner = createAssetRunner();
    const running = runner.run(rows, '/in/src.png', '/out', () => ({}) as never, settings);
    await flush();
    expect(useConversionStore.getState().progress).toMatchObject({ currentFile: 'one', currentIndex: 1, totalFiles: 3, status: 'Processing' });
    const cancelling = runner.cancel();
    expect(runner.status.getState().isCancelling).toBe(true);
    replies[0].resolve(converted('/out/one.png'));
    await cancelling;
    expect(await running).toEqual({ stopped: true, produced: [{ name: 'one', file: 'one.png', width: 10, height: 10 }] });
    expect(replies).toHaveLength(1);
    expect(debug).toHaveBeenCalledWith('cancel_conversion returned an error:', 'No conversion in progress');
    expect(runner.status.getState()).toMatchObject({ cancelled: true, isGenerating: false, isCancelling: false, completed: ['one'] });
    await flush();
    expect(shown(native)).toEqual([]);
    expect(useHistoryStore.getState().entries).toHaveLength(1);
  });

  it('stops when the row in flight ends cancelled', async ({ native }) => {
    native.on('convert_image', ({ outputPath }) =>
      String(outputPath).endsWith('two.jpg') ? Promise.reject('Conversion cancelled') : converted(String(outputPath)),
    );
    const runner = createAssetRunner();
    const outcome = await runner.run(rows, '/in/src.png', '/out', () => ({}) as never, { ...settings, onConflict: 'rename' });
    expect(outcome?.stopped).toBe(true);
    expect(native.callsOf('convert_image')).toHaveLength(2);
    // "rename" is the command's own default, so the key stays out.
    expect('onConflict' in native.callsOf('convert_image')[0].args).toBe(false);
    expect(runner.status.getState()).toMatchObject({ cancelled: true, errors: [] });
  });

  it('refuses while another conversion is in flight, and while running', async ({ native }) => {
    const other = deferred();
    const busy = countConversion(() => other.promise);
    const runner = createAssetRunner();
    expect(await runner.run(rows, '/in/src.png', '/out', () => ({}) as never, settings)).toBeNull();
    expect(runner.status.getState().errors).toEqual([{ name: '', message: BUSY_ELSEWHERE }]);
    expect(native.callsOf('convert_image')).toHaveLength(0);
    other.resolve(null);
    await busy;

    const first = deferred<ConversionResult>();
    native.on('convert_image', () => first.promise);
    const running = runner.run(rows.slice(0, 1), '/in/src.png', '/out', () => ({}) as never, settings);
    expect(await runner.run(rows, '/in/src.png', '/out', () => ({}) as never, settings)).toBeNull();
    runner.reset();
    expect(runner.status.getState().isGenerating).toBe(true);
    first.resolve(converted('/out/one.png'));
    await running;
    expect(await runner.run([], '/in/src.png', '/out', () => ({}) as never, settings)).toBeNull();
    runner.reset();
    expect(runner.status.getState().completed).toEqual([]);
  });

  it.each([
    [['png', 'jpg', 'jpg', 'png'], 'jpg'],
    [['jpg', 'png', 'png'], 'png'],
    [['jpg'], 'jpg'],
    [[], 'png'],
  ])('the history format of %j is %s', (formats, format) => expect(mostFrequentFormat(formats)).toBe(format));
});
