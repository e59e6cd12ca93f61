// The Batch view's derived values: whether the folder structure can be kept, the key of the
// output-name example, the example made on this side, and the closed section's summary.
import type { ConversionOptions, ImageInfo } from '../../bridge/types';
import { describeNaming, namingPattern, outputFileName, tokenValues } from '../../rules/naming';
import { normalizeOptions, optionsKey } from '../../rules/options';
import { baseName } from '../../rules/paths';
import { estimateOutputSize } from '../../rules/size';
import { baseFolderOf, pendingPaths, someOutside, trashName, type BatchState } from '../../store/batch';

export const PLAN_LIMIT = 3;
export const PLAN_DELAY_MS = 350;
const EXAMPLE_SIZE = { width: 1920, height: 1080 };

type Source = Pick<
  BatchState,
  'files' | 'destination' | 'outputFolder' | 'naming' | 'onConflict' | 'keepStructure' | 'scannedFolders' | 'isProcessing'
>;

// The folder whose structure would be kept, or null when keeping it is not possible.
export function structureBase(state: Pick<Source, 'files' | 'destination' | 'scannedFolders'>): string | null {
  if (state.destination !== 'folder') return null;
  const pending = pendingPaths(state.files);
  const base = baseFolderOf(pending, state.scannedFolders);
  return base !== null && someOutside(pending, base) ? base : null;
}

export function planKey(state: Source, options: ConversionOptions, namingProblem: string | null): string {
  const pending = pendingPaths(state.files);
  const base = state.keepStructure ? structureBase(state) : null;
  return [
    pending.slice(0, PLAN_LIMIT).join('|'),
    String(pending.length),
    state.destination,
    state.outputFolder ?? '',
    namingPattern(state.naming),
    state.onConflict,
    base ?? '',
    optionsKey(options),
    namingProblem ? 'invalid' : 'ok',
    state.isProcessing ? 'busy' : 'idle',
  ].join('\n');
}

// The name the rule gives one picture (the first in the list, or the example photo).
export function exampleName(
  pattern: string,
  options: ConversionOptions,
  picture: { path: string; info?: Pick<ImageInfo, 'width' | 'height'> } | null,
  date: Date = new Date(),
): { input: string; output: string } {
  const normal = normalizeOptions(options);
  const path = picture?.path ?? 'photo.jpg';
  const size = picture?.info ? estimateOutputSize(picture.info, normal) : EXAMPLE_SIZE;
  return { input: baseName(path), output: outputFileName(pattern, tokenValues(path, normal, size, 1, date)) };
}

export function closedSectionSummary(
  state: Pick<Source, 'naming' | 'keepStructure' | 'files' | 'destination' | 'scannedFolders'> & { trashOriginals: boolean },
  options: Pick<ConversionOptions, 'preserveFileDate'>,
): string {
  const parts: string[] = [];
  if (state.naming.mode !== 'keep') parts.push(`Names: ${describeNaming(state.naming)}`);
  if (state.keepStructure && structureBase(state) !== null) parts.push('Folder structure kept');
  if (options.preserveFileDate) parts.push('Original dates kept');
  if (state.trashOriginals) parts.push(`Originals go to the ${trashName()}`);
  return parts.length ? `— ${parts.join(' · ')}` : '';
}
