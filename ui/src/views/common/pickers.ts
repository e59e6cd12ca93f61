// The source-picture and output-folder dialogs of the generator screens. A failure comes
// back as the sentence to show; cancelling gives neither a path nor an error.
import { friendlyError } from '../../bridge/errors';
import { openDialog } from '../../bridge/host';
import { IMAGES_FILTER } from '../../rules/paths';

export type Picked = { path: string | null; error: string | null };

const first = (answer: string | string[] | null) => (Array.isArray(answer) ? (answer[0] ?? null) : answer);

export async function pickSourceImage(title: string): Promise<Picked> {
  try {
    return { path: first(await openDialog({ title, multiple: false, filters: [IMAGES_FILTER] })), error: null };
  } catch (failure) {
    console.error('Failed to select source:', failure);
    return { path: null, error: `Couldn't open the file picker: ${friendlyError(failure)}` };
  }
}

export async function pickOutputFolder(title: string): Promise<Picked> {
  try {
    return { path: first(await openDialog({ title, directory: true, multiple: false })), error: null };
  } catch (failure) {
    console.error('Failed to select output:', failure);
    return { path: null, error: `Couldn't open the folder picker: ${friendlyError(failure)}` };
  }
}
