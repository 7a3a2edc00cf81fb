import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

// Short notices about what just happened (a shortcut placed, an app that did not open, a link the
// shell could not open): one at a time at the bottom edge, read out by screen readers, gone on
// their own after a while unless they ask for an answer. A newer notice takes the place of the
// one shown.

export interface ToastAction {
  label: string;
  run(): void;
}

export interface Toast {
  id: number;
  text: string;
  title?: string;
  tone?: 'info' | 'error';
  // A toast with an action waits for the person.
  action?: ToastAction;
  testId?: string;
}

export type ToastInput = Omit<Toast, 'id'>;

// Long enough to read the text twice at an easy pace; a pointer over the toast or the focus in it
// holds it.
export function toastTime(toast: Pick<Toast, 'text' | 'title'>): number {
  const length = toast.text.length + (toast.title?.length ?? 0);
  return Math.min(12_000, 5_000 + length * 50);
}

export function ToastRegion({ toast, onDismiss }: { toast: Toast | null; onDismiss(id: number): void }) {
  const { t } = useTranslation();
  const [held, setHeld] = useState(false);
  const region = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!toast || toast.action || held) return;
    const timer = setTimeout(() => onDismiss(toast.id), toastTime(toast));
    return () => clearTimeout(timer);
  }, [toast, held, onDismiss]);

  useEffect(() => setHeld(false), [toast?.id]);

  return (
    // The live region stays in the page, so a toast put into it is announced.
    <div
      ref={region}
      className="toasts"
      role="status"
      aria-live="polite"
      aria-atomic="true"
      onPointerEnter={() => setHeld(true)}
      onPointerLeave={() => setHeld(region.current?.contains(document.activeElement) ?? false)}
      onFocus={() => setHeld(true)}
      onBlur={(event) => setHeld(event.currentTarget.contains(event.relatedTarget as Node | null))}
    >
      {toast && (
        <div
          key={toast.id}
          className={toast.tone === 'error' ? 'toast toast--error' : 'toast'}
          data-testid={toast.testId ?? 'toast'}
        >
          <p className="toast__text">
            {toast.title && <strong>{toast.title} </strong>}
            {toast.text}
          </p>
          {toast.action && (
            <button
              type="button"
              className="button button--small"
              onClick={() => {
                toast.action!.run();
                onDismiss(toast.id);
              }}
            >
              {toast.action.label}
            </button>
          )}
          <button
            type="button"
            className="toast__close"
            aria-label={t('common.close')}
            title={t('common.close')}
            onClick={() => onDismiss(toast.id)}
          >
            <span aria-hidden="true">×</span>
          </button>
        </div>
      )}
    </div>
  );
}
