// The four-state pause cycle shared by every runner of a batch.
import { friendlyError } from '../bridge/errors';

export type PauseState = 'running' | 'pausing' | 'paused' | 'resuming';

export type PauseEvent =
  | 'pauseRequested'
  | 'pauseConfirmed'
  | 'pauseFailed'
  | 'resumeRequested'
  | 'resumeConfirmed'
  | 'resumeFailed'
  | 'pauseReported';

const TRANSITIONS: Record<Exclude<PauseEvent, 'pauseReported'>, [PauseState, PauseState]> = {
  pauseRequested: ['running', 'pausing'],
  pauseConfirmed: ['pausing', 'paused'],
  pauseFailed: ['pausing', 'running'],
  resumeRequested: ['paused', 'resuming'],
  resumeConfirmed: ['resuming', 'running'],
  resumeFailed: ['resuming', 'paused'],
};

export function nextPauseState(state: PauseState, event: PauseEvent): PauseState {
  // A progress report that says "paused" wins over anything but a resume under way.
  if (event === 'pauseReported') return state === 'resuming' ? state : 'paused';
  const [from, to] = TRANSITIONS[event];
  return state === from ? to : state;
}

export function isPauseReport(status: unknown): boolean {
  return typeof status === 'string' && /pause/i.test(status);
}

// A pause or a resume as every runner asks for it: the request, the command, then the
// confirmation, or the step back and the sentence to show.
export async function askPauseOrResume(
  kind: 'pause' | 'resume',
  step: (event: PauseEvent) => void,
  call: () => Promise<void>,
): Promise<string | null> {
  const pause = kind === 'pause';
  step(pause ? 'pauseRequested' : 'resumeRequested');
  try {
    await call();
    step(pause ? 'pauseConfirmed' : 'resumeConfirmed');
    return null;
  } catch (failure) {
    console.error(pause ? 'Pause failed:' : 'Resume failed:', failure);
    step(pause ? 'pauseFailed' : 'resumeFailed');
    return `Couldn't ${kind}: ${friendlyError(failure)}`;
  }
}
