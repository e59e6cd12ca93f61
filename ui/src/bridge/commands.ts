// The command wrappers: every screen reaches the native side through these, never by name.
import { invoke } from './transport';
import type {
  AppSettings,
  BatchConversionRequest,
  BatchSummary,
  ConversionOptions,
  ConversionPreset,
  ConversionResult,
  ImageInfo,
  Macro,
  MultiSizeRequest,
  MultiSizeSummary,
  OnConflict,
  PlannedOutput,
  PreviewResult,
  ScanResult,
  ShellExtensionStatus,
  SizeEstimate,
  UpdateCheck,
  WatchConfig,
  WatchStatus,
} from './types';

const nothing = (): void => undefined;
const orNull = <T>(reply: T | null | undefined): T | null => (reply === undefined ? null : reply);

const writeExportFile = (path: string, contents: string, onConflict?: OnConflict | null) =>
  invoke<string | null>('write_export_file', { path, contents, onConflict: onConflict ?? null }).then(orNull);
const readImportFile = (path: string) => invoke<string>('read_import_file', { path });

export const converterApi = {
  getImageInfo: (path: string) => invoke<ImageInfo>('get_image_info', { path }),
  estimateSize: (path: string, options: ConversionOptions) => invoke<SizeEstimate>('estimate_size', { path, options }),
  convertImage: (inputPath: string, outputPath: string, options: ConversionOptions, onConflict?: OnConflict | null) =>
    invoke<ConversionResult>('convert_image', {
      inputPath,
      outputPath,
      options,
      // Without a policy the key stays out, so the native default applies.
      ...(onConflict ? { onConflict } : {}),
    }),
  convertBatch: (request: BatchConversionRequest) => invoke<BatchSummary>('convert_batch', { request }),
  convertMultisize: (request: MultiSizeRequest) => invoke<MultiSizeSummary>('convert_multisize', { request }),
  planBatchOutputs: (request: BatchConversionRequest, limit: number) =>
    invoke<PlannedOutput[]>('plan_batch_outputs', { request, limit }),
  scanFolder: (path: string, recursive: boolean) => invoke<ScanResult>('scan_folder', { path, recursive }),
  previewConversion: (inputPath: string, options: ConversionOptions, maxDim: number) =>
    invoke<PreviewResult>('preview_conversion', { inputPath, options, maxDim }),
  cancelPreview: () => invoke('cancel_preview').then(nothing),
  cancelConversion: () => invoke('cancel_conversion').then(nothing),
  pauseConversion: () => invoke('pause_conversion').then(nothing),
  resumeConversion: () => invoke('resume_conversion').then(nothing),
  writeExportFile,
  readImportFile,
  writeIco: (inputPath: string, outputPath: string, sizes: number[], onConflict?: OnConflict | null) =>
    invoke<ConversionResult>('write_ico', { inputPath, outputPath, sizes, onConflict: onConflict ?? null }),
  getPreviewImage: (path: string, maxDim: number) => invoke<string>('get_preview_image', { path, maxDim }),
  openPath: (path: string) => invoke('open_path', { path }).then(nothing),
  startWatchFolder: (config: WatchConfig) => invoke<WatchStatus>('start_watch_folder', { config }),
  stopWatchFolder: () => invoke('stop_watch_folder').then(nothing),
  getWatchStatus: () => invoke<WatchStatus | null>('get_watch_status').then(orNull),
  checkForUpdatesNow: () => invoke<UpdateCheck>('check_for_updates_now'),
  getInitialFiles: () => invoke<string[]>('get_initial_files'),
  getInitialFile: () => invoke<string | null>('get_initial_file').then(orNull),
};

export const settingsApi = {
  get: () => invoke<AppSettings>('get_settings'),
  save: (settings: AppSettings) => invoke('save_settings', { settings }).then(nothing),
  getPresets: () => invoke<ConversionPreset[]>('get_presets'),
  savePreset: (preset: ConversionPreset) => invoke('save_preset', { preset }).then(nothing),
  deletePreset: (name: string) => invoke('delete_preset', { name }).then(nothing),
  getMacros: () => invoke<Macro[]>('get_macros'),
  saveMacro: (macro: Macro) => invoke('save_macro', { macro }).then(nothing),
  deleteMacro: (name: string) => invoke('delete_macro', { name }).then(nothing),
  runMacro: (name: string, inputPath: string) => invoke<ConversionResult>('run_macro', { name, inputPath }),
};

const SHELL_EXTENSION_SHAPE = "The app didn't say whether the right-click menu is available.";

function checkShellExtension(reply: unknown): ShellExtensionStatus {
  const r = reply as Partial<ShellExtensionStatus> | null;
  if (!r || typeof r !== 'object' || typeof r.available !== 'boolean' || typeof r.registered !== 'boolean') {
    throw SHELL_EXTENSION_SHAPE;
  }
  return { available: r.available, registered: r.registered };
}

export const integrationApi = {
  getThirdPartyNotices: () => invoke<string>('get_third_party_notices'),
  installUpdateNow: () => invoke('install_update_now').then(nothing),
  getShellExtensionStatus: () => invoke('get_shell_extension_status').then(checkShellExtension),
  setShellExtension: (enabled: boolean) => invoke('set_shell_extension', { enabled }).then(checkShellExtension),
  writeExportFile,
  readImportFile,
};
