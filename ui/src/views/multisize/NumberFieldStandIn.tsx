// Stand-in until the shared whole-number field is merged in.
export interface NumberFieldProps {
  value: number | null;
  onChange: (n: number) => void;
  onClear?: () => void;
  min?: number;
  max?: number;
  id?: string;
  class?: string;
  placeholder?: string;
  disabled?: boolean;
  label?: string;
}

export function NumberField(p: NumberFieldProps) {
  return (
    <input
      class={p.class ?? 'input'}
      value={p.value === null ? '' : String(p.value)}
      placeholder={p.placeholder}
      disabled={p.disabled}
      aria-label={p.label}
      onChange={(e) => {
        const t = e.currentTarget.value.replace(/\D/g, '');
        if (t === '') p.onClear?.();
        else p.onChange(Number(t));
      }}
    />
  );
}
