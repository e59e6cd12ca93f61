// Where the Convert view saves and how it names the file, kept across launches as
// "korvane-output" (version 1). A foreign or damaged record falls back field by field.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { defaultNamingRule, NAMING_MODES, type NamingMode, type NamingRule } from '../rules/naming';
import { isPlainObject, pageStorage } from './persist';

export type OutputDestination = 'auto' | 'ask' | 'folder' | 'source';

export const OUTPUT_DESTINATIONS: readonly OutputDestination[] = ['auto', 'ask', 'folder', 'source'];
const NAMING_TEXT_LIMIT = 120;

export interface SavedOutput {
  destination: OutputDestination;
  naming: NamingRule;
}

export interface OutputState extends SavedOutput {
  setDestination(destination: OutputDestination): void;
  setNaming(partial: Partial<NamingRule>): void;
}

export function readSavedOutput(saved: unknown): SavedOutput {
  const s = isPlainObject(saved) ? saved : {};
  const destination = OUTPUT_DESTINATIONS.includes(s.destination as OutputDestination)
    ? (s.destination as OutputDestination)
    : 'auto';
  const defaults = defaultNamingRule();
  if (!isPlainObject(s.naming)) return { destination, naming: defaults };
  const n = s.naming;
  const text = (key: 'suffix' | 'prefix' | 'pattern') =>
    typeof n[key] === 'string' && (n[key] as string).length <= NAMING_TEXT_LIMIT ? (n[key] as string) : defaults[key];
  return {
    destination,
    naming: {
      mode: NAMING_MODES.includes(n.mode as NamingMode) ? (n.mode as NamingMode) : 'keep',
      suffix: text('suffix'),
      prefix: text('prefix'),
      pattern: text('pattern'),
    },
  };
}

export const useOutputStore = create<OutputState>()(
  persist(
    (set) => ({
      destination: 'auto',
      naming: defaultNamingRule(),
      setDestination: (destination) => set({ destination }),
      setNaming: (partial) => set((s) => ({ naming: { ...s.naming, ...partial } })),
    }),
    {
      name: 'korvane-output',
      version: 1,
      storage: pageStorage<SavedOutput>(),
      partialize: (s): SavedOutput => ({ destination: s.destination, naming: s.naming }),
      merge: (saved, current) => ({ ...current, ...readSavedOutput(saved) }),
    },
  ),
);
