// The Convert view's own state and actions: loading a picture (a reply to an older load is
// dropped), drops with the offer to send files to Batch, the size estimate, and the convert
// action with its saving, history, totals and open-folder steps.
import { create } from 'zustand';
import { converterApi } from '../../bridge/commands';
import { friendlyError, isCancelledError } from '../../bridge/errors';
import { saveDialog } from '../../bridge/host';
import { assetUrl } from '../../bridge/transport';
import type { ConversionOptions, SizeEstimate } from '../../bridge/types';
import { checkNamingRule } from '../../rules/naming';
import { normalizeOptions } from '../../rules/options';
import { baseName, extensionOf, isSupportedImage, uniqueByKey } from '../../rules/paths';
import { useBatchStore } from '../../store/batch';
import { useConversionStore, useImageStore } from '../../store/conversion';
import { singleHistoryEntry, useHistoryStore } from '../../store/history';
import { countConversion } from '../../store/inFlight';
import { useOutputStore } from '../../store/output';
import { previewKey, usePreviewStore } from '../../store/preview';
import { useSettingsStore } from '../../store/settings';
import { useUIStore } from '../../store/ui';
import { pickSourceImage } from '../common/pickers';
import { effectiveDestination, savePlan, saveDialogFilter } from './savePlan';

export const ESTIMATE_DELAY_MS = 300;

export interface BatchOffer {
  paths: string[];
  first: string | null;
  isFolder: boolean;
}

export interface ConvertViewState {
  decoding: boolean;
  dragging: boolean;
  batchOffer: BatchOffer | null;
  cancelled: boolean;
  estimate: { key: string; value: SizeEstimate | null } | null;
  estimating: boolean;
  estimateError: string | null;
}

export const useConvertViewStore = create<ConvertViewState>()(() => ({
  decoding: false,
  dragging: false,
  batchOffer: null,
  cancelled: false,
  estimate: null,
  estimating: false,
  estimateError: null,
}));

const setView = (partial: Partial<ConvertViewState>) => useConvertViewStore.setState(partial);

let loadGeneration = 0;

export function unsupportedText(path: string): string | null {
  if (isSupportedImage(path)) return null;
  const extension = extensionOf(path);
  return extension
    ? `Unsupported file format: .${extension}`
    : "That file has no extension, so Korvane can't tell what kind of image it is.";
}

export async function loadPicture(path: string): Promise<void> {
  const unsupported = unsupportedText(path);
  const conversion = useConversionStore.getState();
  if (unsupported) {
    conversion.setError(unsupported);
    return;
  }
  const generation = ++loadGeneration;
  setView({ decoding: true });
  conversion.setError(null);
  try {
    const info = await converterApi.getImageInfo(path);
    if (generation !== loadGeneration) return;
    useImageStore.getState().setCurrentImage(info);
  } catch (failure) {
    if (generation !== loadGeneration) return;
    console.error('Failed to load image:', failure);
    useConversionStore.getState().setError(`Couldn't load ${baseName(path)}: ${friendlyError(failure)}`);
  } finally {
    if (generation === loadGeneration) setView({ decoding: false });
  }
}

export function clearPicture() {
  loadGeneration++;
  setView({ decoding: false });
  useImageStore.getState().setCurrentImage(null);
}

export async function openPicturePicker(): Promise<void> {
  const picked = await pickSourceImage();
  if (picked.error) useConversionStore.getState().setError(picked.error);
  if (picked.path) await loadPicture(picked.path);
}

export function dropPaths(dropped: readonly unknown[]) {
  const paths = uniqueByKey(dropped.filter((p): p is string => typeof p === 'string' && p.trim() !== ''));
  if (paths.length === 0) return;
  if (paths.length === 1) {
    const [only] = paths;
    if (extensionOf(only) === '' && !isSupportedImage(only)) setView({ batchOffer: { paths, first: null, isFolder: true } });
    else void loadPicture(only);
    return;
  }
  setView({ batchOffer: { paths, first: paths.find(isSupportedImage) ?? null, isFolder: false } });
}

export function closeBatchOffer() {
  setView({ batchOffer: null });
}

export function openFirstOffered() {
  const first = useConvertViewStore.getState().batchOffer?.first;
  setView({ batchOffer: null });
  if (first) void loadPicture(first);
}

export function sendOfferToBatch() {
  const offer = useConvertViewStore.getState().batchOffer;
  setView({ batchOffer: null });
  if (!offer) return;
  useUIStore.getState().setCurrentView('batch');
  void useBatchStore.getState().addDropped(offer.paths);
}

// The estimate of the current picture with the current options, or none.
export function currentEstimate(): SizeEstimate | null {
  const image = useImageStore.getState().currentImage;
  const { estimate } = useConvertViewStore.getState();
  if (!image || !estimate) return null;
  return estimate.key === previewKey(image.path, useConversionStore.getState().options) ? estimate.value : null;
}

let estimateGeneration = 0;
let estimateTimer: ReturnType<typeof setTimeout> | null = null;

// Called whenever the picture or its key changes: one estimate 300 ms after the last change.
export function scheduleEstimate(path: string | null, options: ConversionOptions) {
  const generation = ++estimateGeneration;
  if (estimateTimer) clearTimeout(estimateTimer);
  estimateTimer = null;
  if (!path) {
    setView({ estimate: null, estimateError: null, estimating: false });
    return;
  }
  const key = previewKey(path, options);
  setView({ estimating: true });
  estimateTimer = setTimeout(() => {
    estimateTimer = null;
    converterApi.estimateSize(path, normalizeOptions(options)).then(
      (reply) => {
        if (generation !== estimateGeneration) return;
        setView({ estimate: { key, value: reply ?? null }, estimateError: null, estimating: false });
      },
      (failure) => {
        if (generation !== estimateGeneration) return;
        console.error('Failed to estimate size:', failure);
        setView({ estimate: null, estimateError: friendlyError(failure), estimating: false });
      },
    );
  }, ESTIMATE_DELAY_MS);
}

export function currentSavePlan() {
  const image = useImageStore.getState().currentImage;
  if (!image) return null;
  const output = useOutputStore.getState();
  const defaultOutputDir = useSettingsStore.getState().settings?.defaultOutputDir ?? null;
  return savePlan({
    path: image.path,
    info: image,
    options: useConversionStore.getState().options,
    naming: output.naming,
    destination: effectiveDestination(output.destination, defaultOutputDir),
    defaultOutputDir,
    estimate: currentEstimate(),
  });
}

export function canConvert(): boolean {
  return (
    !!useImageStore.getState().currentImage &&
    !useConversionStore.getState().isConverting &&
    usePreviewStore.getState().status !== 'loading'
  );
}

export async function openOutputFolder(path: string) {
  try {
    await converterApi.openPath(path);
  } catch (failure) {
    useConversionStore.getState().setError(`Couldn't open the folder: ${friendlyError(failure)}`);
  }
}

export async function convertCurrent(): Promise<void> {
  if (!canConvert()) return;
  const conversion = useConversionStore.getState();
  const problem = checkNamingRule(useOutputStore.getState().naming);
  if (problem) {
    conversion.setError(`Check the file name first — ${problem}`);
    return;
  }
  const picture = useImageStore.getState().currentImage!;
  const stillCurrent = () => useImageStore.getState().currentImage?.path === picture.path;
  const options = normalizeOptions(conversion.options);
  const plan = currentSavePlan()!;
  conversion.setIsConverting(true);
  conversion.setError(null);
  conversion.setLastResult(null);
  setView({ cancelled: false });
  try {
    let outputPath: string;
    let chosenInDialog = false;
    if (plan.kind === 'path') outputPath = plan.path;
    else {
      let chosen: string | null;
      try {
        chosen = await saveDialog({ defaultPath: plan.fileName, filters: [saveDialogFilter(options.format)] });
      } catch (failure) {
        console.error('Failed to open save dialog:', failure);
        useConversionStore.getState().setError(`Couldn't open the save dialog: ${friendlyError(failure)}`);
        return;
      }
      if (!chosen) return;
      outputPath = chosen;
      chosenInDialog = true;
    }
    try {
      const result = await countConversion(() =>
        converterApi.convertImage(picture.path, outputPath, options, chosenInDialog ? 'overwrite' : null),
      );
      useUIStore.getState().addSessionStats(Math.max(0, result.originalSize - result.newSize), 1);
      useHistoryStore.getState().addEntry(singleHistoryEntry(picture.path, options.format, result, picture.name));
      if (stillCurrent()) {
        useConversionStore.getState().setLastResult(result);
        usePreviewStore.getState().clear();
        useImageStore.getState().setComparisonUrl(`${assetUrl(result.outputPath)}?v=${Date.now()}`, result.outputPath);
      }
      if (useSettingsStore.getState().settings?.openFolderAfterConversion) await openOutputFolder(result.outputPath);
    } catch (failure) {
      if (isCancelledError(failure)) {
        if (stillCurrent()) setView({ cancelled: true });
        return;
      }
      console.error('Conversion failed:', failure);
      const text = friendlyError(failure);
      useConversionStore.getState().setError(stillCurrent() ? text : `${picture.name}: ${text}`);
    }
  } finally {
    useConversionStore.getState().setIsConverting(false);
  }
}

// A new picture, or none, starts without the old result, error and cancelled mark.
export function startPictureFollower(): () => void {
  return useImageStore.subscribe((state, previous) => {
    if (state.currentImage?.path === previous.currentImage?.path) return;
    useConversionStore.getState().setLastResult(null);
    useConversionStore.getState().setError(null);
    setView({ cancelled: false });
  });
}
