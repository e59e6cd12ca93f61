// Before and after in one frame: two layers at the same size, the second clipped from the
// divider on, and a range input that moves the divider by pointer or keyboard.
import { useState } from 'preact/hooks';

export interface CompareSliderProps {
  before: { src: string; alt: string; onError?: () => void; onLoad?: (e: Event) => void };
  after: { src: string; alt: string; onError?: () => void; onLoad?: (e: Event) => void };
  width?: number;
  height?: number;
  afterLabel: string;
}

export function CompareSlider({ before, after, width, height, afterLabel }: CompareSliderProps) {
  const [divider, setDivider] = useState(50);
  const size = width && height ? { width: `${width}px`, height: `${height}px` } : undefined;
  return (
    <div class="compare" style={size}>
      <img class="compare-layer" src={before.src} alt={before.alt} draggable={false} onError={before.onError} onLoad={before.onLoad} />
      <img
        class="compare-layer compare-after"
        src={after.src}
        alt={after.alt}
        draggable={false}
        style={{ clipPath: `inset(0 0 0 ${divider}%)` }}
        onError={after.onError}
        onLoad={after.onLoad}
      />
      <div class="compare-divider" style={{ left: `${divider}%` }} aria-hidden="true">
        <span class="compare-handle" />
      </div>
      <span class="compare-tag compare-tag-left">Original</span>
      <span class="compare-tag compare-tag-right">{afterLabel}</span>
      <input
        class="compare-range"
        type="range"
        min={0}
        max={100}
        step={1}
        value={divider}
        aria-label="Move the divider between the original and the result"
        onInput={(e) => setDivider(Number((e.currentTarget as HTMLInputElement).value))}
      />
    </div>
  );
}
