// The source-picture and folder dialogs of the screens. A failure comes back as the sentence
// to show; cancelling gives neither a path nor an error.
import { useState } from 'preact/hooks';
import { friendlyError } from '../../bridge/errors';
import { openDialog } from '../../bridge/host';
import { IMAGES_FILTER } from '../../rules/paths';

export type Picked = { path: string | null; error: string | null };

// The paths of an open dialog's answer, none when it was cancelled.
export const asList = (answer: string | string[] | null): string[] =>
  answer === null ? [] : Array.isArray(answer) ? answer : [answer];

const first = (answer: string | string[] | null) => asList(answer)[0] ?? null;

export async function pickSourceImage(title?: string): Promise<Picked> {
  try {
    return { path: first(await openDialog({ title, multiple: false, filters: [IMAGES_FILTER] })), error: null };
  } catch (failure) {
    console.error('Failed to select source:', failure);
    return { path: null, error: `Couldn't open the file picker: ${friendlyError(failure)}` };
  }
}

export async function pickFolder(title: string): Promise<Picked> {
  try {
    return { path: first(await openDialog({ title, directory: true, multiple: false })), error: null };
  } catch (failure) {
    console.error('Failed to select folder:', failure);
    return { path: null, error: `Couldn't open the folder picker: ${friendlyError(failure)}` };
  }
}

// The source and output folder of a generator screen, with the message of the last choice.
export function useSourceAndFolder(sourceTitle: string, folderTitle: string) {
  const [source, setSource] = useState<string | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const take = (picked: Picked, keep: (path: string) => void) => {
    if (picked.error) setError(picked.error);
    if (picked.path) {
      keep(picked.path);
      setError(null);
    }
  };
  return {
    source,
    folder,
    error,
    setError,
    chooseSource: async () => take(await pickSourceImage(sourceTitle), setSource),
    chooseFolder: async () => take(await pickFolder(folderTitle), setFolder),
    clear: () => {
      setSource(null);
      setFolder(null);
      setError(null);
    },
  };
}
