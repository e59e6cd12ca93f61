// Stand-in until the shared options panel is merged in.
import type { ConversionOptions } from '../../bridge/types';

export function MacroOptions(_props: { options: ConversionOptions; onChange: (p: Partial<ConversionOptions>) => void; disabled?: boolean }) {
  return null;
}
