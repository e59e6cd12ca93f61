// The two-note completion chime, made with the Web Audio interface.

const TONES = [
  { frequency: 659.25, start: 0, duration: 0.22 },
  { frequency: 830.61, start: 0.13, duration: 0.42 },
];
const MASTER_GAIN = 0.16;
const QUIET = 0.0001;

type AudioContextClass = new () => AudioContext;

let context: AudioContext | null = null;

function audioContextClass(): AudioContextClass | undefined {
  const w = window as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return w.AudioContext ?? w.webkitAudioContext;
}

// True when the chime was scheduled, false when no sound could be made.
export function playChime(): boolean {
  try {
    const Context = audioContextClass();
    if (!Context) return false;
    if (!context || context.state === 'closed') context = new Context();
    const ctx = context;
    if (ctx.state === 'suspended') ctx.resume().catch(() => {});
    const master = ctx.createGain();
    master.gain.value = MASTER_GAIN;
    master.connect(ctx.destination);
    const begin = ctx.currentTime + 0.02;
    for (const tone of TONES) {
      const start = begin + tone.start;
      const end = start + tone.duration;
      const oscillator = ctx.createOscillator();
      oscillator.type = 'sine';
      oscillator.frequency.value = tone.frequency;
      const gain = ctx.createGain();
      gain.gain.setValueAtTime(QUIET, start);
      gain.gain.exponentialRampToValueAtTime(1, start + 0.015);
      gain.gain.exponentialRampToValueAtTime(QUIET, end);
      oscillator.connect(gain);
      gain.connect(master);
      oscillator.start(start);
      oscillator.stop(end + 0.02);
    }
    return true;
  } catch (error) {
    console.error("Couldn't play the completion sound:", error);
    return false;
  }
}

export function forgetAudioContext() {
  context = null;
}
