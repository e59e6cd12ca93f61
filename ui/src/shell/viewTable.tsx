import type { ComponentType } from 'preact';
import { Bookmark, CodeXml, Eye, History, Image, Layers, Maximize2, Share2, WandSparkles, type LucideIcon } from 'lucide-preact';
import type { ViewId } from '../store/viewIds';
import { WebAssetsView } from '../views/assets/WebAssetsView';
import { BatchView } from '../views/batch/BatchView';
import { ConvertView } from '../views/convert/ConvertView';
import { HistoryView } from '../views/history/HistoryView';
import { MacrosView } from '../views/macros/MacrosView';
import { MultiSizeView } from '../views/multisize/MultiSizeView';
import { PresetsView } from '../views/presets/PresetsView';
import { SocialView } from '../views/social/SocialView';
import { WatchView } from '../views/watch/WatchView';

export interface ViewEntry {
  id: ViewId;
  label: string;
  Icon: LucideIcon;
}

export const VIEWS: readonly ViewEntry[] = [
  { id: 'convert', label: 'CONVERT', Icon: Image },
  { id: 'batch', label: 'BATCH PROCESS', Icon: Layers },
  { id: 'multisize', label: 'MULTI-SIZE', Icon: Maximize2 },
  { id: 'watch', label: 'WATCH FOLDER', Icon: Eye },
  { id: 'macros', label: 'MACROS', Icon: WandSparkles },
  { id: 'webassets', label: 'WEB ASSETS', Icon: CodeXml },
  { id: 'social', label: 'SOCIAL MEDIA', Icon: Share2 },
  { id: 'history', label: 'HISTORY', Icon: History },
  { id: 'presets', label: 'PRESETS', Icon: Bookmark },
];

// The screens fill their slots here as they are built; an empty slot stays a named area.
export const VIEW_COMPONENTS: Partial<Record<ViewId, ComponentType>> = {
  convert: ConvertView,
  batch: BatchView,
  multisize: MultiSizeView,
  watch: WatchView,
  macros: MacrosView,
  webassets: WebAssetsView,
  social: SocialView,
  history: HistoryView,
  presets: PresetsView,
};
