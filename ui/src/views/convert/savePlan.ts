// Where the Convert view saves a picture: the effective destination and the save plan.
import type { ConversionOptions, ImageInfo, OutputFormat, SizeEstimate } from '../../bridge/types';
import { checkNamingRule, namingPattern, outputFileName, tokenValues, type NamingRule } from '../../rules/naming';
import { normalizeOptions } from '../../rules/options';
import { joinPath, parentFolder, pathKey } from '../../rules/paths';
import { estimateOutputSize } from '../../rules/size';
import type { OutputDestination } from '../../store/output';

export type EffectiveDestination = 'ask' | 'folder' | 'source';

export type SavePlan =
  | { kind: 'dialog'; fileName: string }
  | { kind: 'path'; path: string; folder: string; fileName: string; sameAsSource: boolean };

const folderSet = (dir: string | null | undefined): dir is string => typeof dir === 'string' && dir.trim() !== '';

export function effectiveDestination(stored: OutputDestination, defaultOutputDir: string | null | undefined): EffectiveDestination {
  if (stored === 'source') return 'source';
  if (stored === 'ask') return 'ask';
  return folderSet(defaultOutputDir) ? 'folder' : 'ask';
}

export interface SavePlanInput {
  path: string;
  info: Pick<ImageInfo, 'width' | 'height'>;
  options: ConversionOptions;
  naming: NamingRule;
  destination: EffectiveDestination;
  defaultOutputDir: string | null | undefined;
  // The estimate, when it is for this picture and these options.
  estimate?: SizeEstimate | null;
  date?: Date;
}

export function savePlan(input: SavePlanInput): SavePlan {
  const options = normalizeOptions(input.options);
  const e = input.estimate;
  const size =
    e && e.outputWidth > 0 && e.outputHeight > 0
      ? { width: e.outputWidth, height: e.outputHeight }
      : estimateOutputSize(input.info, options);
  const template = checkNamingRule(input.naming) ? '{name}' : namingPattern(input.naming);
  const fileName = outputFileName(template, tokenValues(input.path, options, size, 1, input.date ?? new Date()));
  let folder: string | null = null;
  if (input.destination === 'folder' && folderSet(input.defaultOutputDir)) folder = input.defaultOutputDir;
  else if (input.destination === 'source') folder = parentFolder(input.path);
  if (folder === null) return { kind: 'dialog', fileName };
  const path = joinPath(folder, fileName);
  return { kind: 'path', path, folder, fileName, sameAsSource: pathKey(path) === pathKey(input.path) };
}

export function saveDialogFilter(format: OutputFormat) {
  return { name: String(format).toUpperCase(), extensions: [format] };
}

// The picture the examples are made for when none is loaded.
export const EXAMPLE_PICTURE = { path: 'photo.jpg', info: { width: 1920, height: 1080 } } as const;
