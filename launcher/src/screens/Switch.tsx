import { useId } from 'react';

// An on/off switch that is busy (and cannot be pressed again) while its command runs.
export function Switch({
  label,
  checked,
  busy = false,
  disabled = false,
  onChange,
  describedBy,
}: {
  label: string;
  checked: boolean;
  busy?: boolean;
  disabled?: boolean;
  onChange(next: boolean): void;
  describedBy?: string;
}) {
  const id = useId();
  return (
    <div className="switch">
      <span className="switch__label" id={id}>
        {label}
      </span>
      <button
        type="button"
        role="switch"
        className="switch__control"
        aria-checked={checked}
        aria-labelledby={id}
        aria-describedby={describedBy}
        aria-busy={busy}
        disabled={disabled || busy}
        onClick={() => onChange(!checked)}
      >
        <span className="switch__thumb" aria-hidden="true" />
      </button>
    </div>
  );
}
