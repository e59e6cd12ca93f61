// The Convert screen's options and busy state, and the picture it shows.
import { create } from 'zustand';
import type { ConversionOptions, ConversionProgress, ConversionResult, ImageInfo } from '../bridge/types';
import { checkOptions, defaultOptions } from '../rules/options';
import { useSettingsStore } from './settings';

export interface ConversionState {
  options: ConversionOptions;
  outputDir: string | null;
  isConverting: boolean;
  progress: ConversionProgress | null;
  lastResult: ConversionResult | null;
  error: string | null;
  setOptions(partial: Partial<ConversionOptions>): void;
  resetOptions(): void;
  setOutputDir(dir: string | null): void;
  setIsConverting(flag: boolean): void;
  setProgress(progress: ConversionProgress | null): void;
  setLastResult(result: ConversionResult | null): void;
  setError(error: string | null): void;
}

export const useConversionStore = create<ConversionState>()((set) => ({
  options: defaultOptions(),
  outputDir: null,
  isConverting: false,
  progress: null,
  lastResult: null,
  error: null,
  setOptions: (partial) => set((s) => ({ options: { ...s.options, ...partial } })),
  resetOptions: () => {
    const checked = checkOptions(useSettingsStore.getState().settings?.defaultOptions);
    set({ options: checked.ok ? checked.options : defaultOptions() });
  },
  setOutputDir: (outputDir) => set({ outputDir }),
  setIsConverting: (isConverting) => set({ isConverting }),
  setProgress: (progress) => set({ progress }),
  setLastResult: (lastResult) => set({ lastResult }),
  setError: (error) => set({ error }),
}));

export interface ImageState {
  currentImage: ImageInfo | null;
  comparisonUrl: string | null;
  comparisonPath: string | null;
  setCurrentImage(info: ImageInfo | null): void;
  setComparisonUrl(url: string | null, path?: string | null): void;
}

export const useImageStore = create<ImageState>()((set) => ({
  currentImage: null,
  comparisonUrl: null,
  comparisonPath: null,
  setCurrentImage: (info) =>
    set((s) =>
      info && s.currentImage && info.path === s.currentImage.path
        ? { currentImage: info }
        : { currentImage: info, comparisonUrl: null, comparisonPath: null },
    ),
  setComparisonUrl: (url, path) =>
    set(url ? { comparisonUrl: url, comparisonPath: path ?? null } : { comparisonUrl: null, comparisonPath: null }),
}));
