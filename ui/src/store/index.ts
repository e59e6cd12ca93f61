// The page's stores. Views read and change state only through these.
export { useUIStore, applyThemeClass, systemPrefersDark, THEMES } from './ui';
export type { Theme, StartupMode, Notice, LastSession, UIState } from './ui';
export { useSettingsStore } from './settings';
export { useConversionStore, useImageStore } from './conversion';
export { useHistoryStore, batchHistoryEntry, toolHistoryEntry, newEntryId, HISTORY_LIMIT } from './history';
export type { HistoryEntry, HistoryTool } from './history';
export { useWatchStore } from './watch';
export type { WatchLogLine } from './watch';
export {
  useBatchStore,
  buildBatchRequest,
  macroBatchRequest,
  baseFolderOf,
  countsOf,
  folderReadText,
  pendingPaths,
  skippedFilesText,
  someOutside,
  trashName,
} from './batch';
export type { BatchFileItem, BatchState, Destination, RowStatus } from './batch';
export { useInFlightStore, countConversion, conversionInFlight } from './inFlight';
export { nextPauseState, isPauseReport } from './pause';
export type { PauseState, PauseEvent } from './pause';
export { restoreSession, sessionToRemember } from './session';
export { VIEW_IDS, isViewId } from './viewIds';
export type { ViewId } from './viewIds';
