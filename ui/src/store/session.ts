// What start-up mode "resume" restores, and what the page remembers for it.
import type { ConversionOptions } from '../bridge/types';
import { checkOptions } from '../rules/options';
import { isPlainObject } from './persist';
import type { LastSession, StartupMode } from './ui';
import { isViewId, type ViewId } from './viewIds';

const textOrNull = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : null);

export function restoreSession(startupMode: StartupMode, lastSession: unknown): LastSession {
  if (startupMode !== 'resume' || !isPlainObject(lastSession)) {
    return { view: 'convert', options: null, outputDir: null, batchOutputDir: null };
  }
  const checked = checkOptions(lastSession.options);
  return {
    view: isViewId(lastSession.view) ? lastSession.view : 'convert',
    options: checked.ok ? checked.options : null,
    outputDir: textOrNull(lastSession.outputDir),
    batchOutputDir: textOrNull(lastSession.batchOutputDir),
  };
}

export function sessionToRemember(
  view: ViewId,
  options: ConversionOptions,
  outputDir: string | null,
  batchOutputDir: string | null,
): LastSession {
  return { view, options, outputDir: textOrNull(outputDir), batchOutputDir: textOrNull(batchOutputDir) };
}
