// The JSON records the native side sends and accepts, as the page sees them.

export type OutputFormat = 'avif' | 'webp' | 'png' | 'jpg';
export type ChromaSubsampling = 'Yuv444' | 'Yuv422' | 'Yuv420';
export type ColorProfile = 'keep' | 'srgb';
export type BitDepth = 'auto' | 'eight' | 'ten';
export type ResizeAlgorithm = 'nearest' | 'bilinear' | 'bicubic' | 'lanczos';
export type OnConflict = 'rename' | 'skip' | 'overwrite';

export type ResizeMode =
  | { type: 'none' }
  | { type: 'percentage'; value: number }
  | { type: 'exact'; width: number; height: number }
  | { type: 'fitWithin'; maxWidth: number; maxHeight: number }
  | { type: 'width'; width: number }
  | { type: 'height'; height: number }
  | { type: 'cover'; width: number; height: number };

export type ResizeType = ResizeMode['type'];

export interface ConversionOptions {
  format: OutputFormat;
  quality: number;
  speed: number;
  lossless: boolean;
  chromaSubsampling: ChromaSubsampling;
  stripMetadata: boolean;
  colorProfile: ColorProfile;
  bitDepth: BitDepth;
  preserveFileDate: boolean;
  resize: ResizeMode;
  resizeAlgorithm: ResizeAlgorithm;
  lockAspectRatio: boolean;
  preventUpscale: boolean;
}

export interface ImageInfo {
  path: string;
  name: string;
  width: number;
  height: number;
  size: number;
  format: string;
  hasAlpha: boolean;
  bitDepth: number;
}

export interface SizeEstimate {
  estimatedSize: number;
  estimatedReduction: number;
  outputWidth: number;
  outputHeight: number;
}

export interface PreviewResult {
  dataUrl: string;
  encodedSize: number;
  width: number;
  height: number;
  scaled: boolean;
}

export interface ConversionResult {
  inputPath: string;
  outputPath: string;
  originalSize: number;
  newSize: number;
  reductionPercent: number | null;
  width: number;
  height: number;
  durationMs: number;
  warnings: string[];
}

export interface ConversionProgress {
  currentFile: string;
  currentIndex: number;
  totalFiles: number;
  percent: number;
  status: string;
  bytesSaved: number;
}

export interface BatchConversionRequest {
  inputPaths: string[];
  outputDir: string | null;
  options: ConversionOptions;
  filenamePattern: string | null;
  skipExisting: boolean;
  preserveStructure: boolean;
  baseDir: string | null;
  onConflict: OnConflict | null;
  afterConversion: 'keep' | 'trash';
}

export interface BatchSummary {
  successful: ConversionResult[];
  failed: { path: string; error: string }[];
  skipped: { path: string; reason: string }[];
  totalOriginalSize: number;
  totalNewSize: number;
  totalBytesSaved: number;
  totalDurationMs: number;
  cancelled: boolean;
  trashed: number;
}

export type MultiSizeSummary = Omit<BatchSummary, 'trashed'>;

export interface SizeSpec {
  name: string;
  width: number | null;
  height: number | null;
  suffix: string;
  quality: number | null;
  mode: 'fit' | 'cover' | null;
}

export interface MultiSizeRequest {
  inputPath: string;
  outputDir: string;
  options: ConversionOptions;
  sizes: SizeSpec[];
  onConflict?: OnConflict | null;
  subfolderPerSize?: boolean;
}

export interface PlannedOutput {
  inputPath: string;
  outputPath: string;
}

export interface ScanResult {
  baseDir: string;
  files: string[];
  unsupported: number;
}

export interface ConversionPreset {
  name: string;
  description: string;
  options: ConversionOptions;
  isBuiltin?: boolean;
}

export interface Macro {
  name: string;
  description: string;
  options: ConversionOptions;
  outputDir: string | null;
  filenameSuffix: string;
  isBuiltin?: boolean;
}

export interface AppSettings {
  defaultOutputDir?: string | null;
  defaultOptions: ConversionOptions;
  customPresets: ConversionPreset[];
  customMacros?: Macro[];
  theme: string;
  rememberWindowPosition: boolean;
  windowPosition?: unknown;
  windowSize?: unknown;
  showNotifications: boolean;
  playSoundOnComplete: boolean;
  openFolderAfterConversion: boolean;
  checkForUpdates: boolean;
  runInBackground?: boolean;
  launchAtLogin?: boolean;
  recentDirectories: string[];
  [key: string]: unknown;
}

export type WatchSchedule =
  | { kind: 'live' }
  | { kind: 'interval'; minutes: number }
  | { kind: 'daily'; time: string };

export interface WatchConfig {
  watchDir: string;
  outputDir: string;
  options: ConversionOptions;
  recursive?: boolean;
  onConflict?: OnConflict;
  processExisting?: boolean;
  schedule?: WatchSchedule;
}

export interface WatchStatus {
  watchDir: string;
  outputDir: string;
  recursive: boolean;
  onConflict: OnConflict;
  processExisting: boolean;
  processedCount: number;
  errorCount: number;
  skippedCount: number;
  pendingCount: number;
  restored: boolean;
  paused: boolean;
  pausedReason: string | null;
  format: OutputFormat;
  quality: number;
  schedule: WatchSchedule;
  nextRunAt: string | null;
  lastError: string | null;
}

export type WatchEvent =
  | { kind: 'success'; inputPath: string; outputPath: string; bytesSaved: number }
  | { kind: 'error'; inputPath: string; error: string }
  | { kind: 'skipped'; inputPath: string; reason: string };

export interface UpdateCheck {
  available: boolean;
  currentVersion: string;
  newVersion: string | null;
  releaseNotes: string | null;
  releaseDate: string | null;
}

export interface ShellExtensionStatus {
  available: boolean;
  registered: boolean;
}

export interface DownloadProgress {
  downloaded: number;
  total: number | null;
}
