import { createContext, useContext, useEffect, useLayoutEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { NoticeTone } from './homeNotice';

// A "Try again" asks again for every list that failed, and joins a read already on its way rather
// than asking twice. From the press until those reads have ended the notice says it is trying
// again; then it tells how that went: the failure again, or that the lists have loaded.

// idle: nothing pressed (or the person moved to another screen since); trying: the reads run;
// tried: they have ended, and the notice on the screen tells their outcome.
export type RetryPhase = 'idle' | 'trying' | 'tried';

export interface Retry {
  phase: RetryPhase;
  tryAgain(): void;
  // The outcome has been told: back to idle.
  told(): void;
}

export const RetryContext = createContext<Retry>({ phase: 'idle', tryAgain: () => {}, told: () => {} });

// How long "Loaded." stays once the failure is gone.
export const LOADED_SHOWN_MS = 5_000;

export interface Failure {
  text: string;
  testId?: string;
  // Names what the text is about, where the notice speaks for more than one list.
  textTestId?: string;
  tone?: NoticeTone;
}

// Something did not load: what, and a way to ask again for everything that failed.
function FailureNotice({ text, testId, textTestId, tone = 'error' }: Failure) {
  const { t } = useTranslation();
  const retry = useContext(RetryContext);
  const trying = retry.phase === 'trying';
  return (
    <div
      className={tone === 'error' ? 'notice notice--error' : 'notice'}
      role={tone === 'error' ? 'alert' : 'status'}
      data-testid={testId}
    >
      <p data-testid={textTestId}>
        {text}
        {retry.phase === 'tried' && <span data-testid="retry-failed"> {t('common.retryFailed')}</span>}
      </p>
      {/* Kept focusable while it waits, so the focus of the person who pressed it stays put. */}
      <button
        type="button"
        className="button button--quiet button--small"
        aria-disabled={trying}
        onClick={() => {
          if (!trying) retry.tryAgain();
        }}
      >
        {t(trying ? 'common.retrying' : 'common.retry')}
      </button>
    </div>
  );
}

// The lists loaded after "Try again": said for a moment where their failure was. The focus, when
// it was on the "Try again" that went with the failure, stays here, then goes to the screen.
function LoadedNotice({ onGone }: { onGone(): void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const focused = document.activeElement;
    if (!focused || focused === document.body) box.current?.focus({ preventScroll: true });
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => {
      if (box.current?.contains(document.activeElement)) {
        box.current.closest<HTMLElement>('[role=tabpanel]')?.focus({ preventScroll: true });
      }
      onGone();
    }, LOADED_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [onGone]);

  return (
    <div ref={box} className="notice" role="status" tabIndex={-1} data-testid="lists-loaded">
      <p>{t('common.loaded')}</p>
    </div>
  );
}

// A screen's notice about its lists: the failure shown when "Try again" was pressed stays as it
// was while the reads run (a list on its way is no failure for a moment, and the notice would
// come and go under the person's focus), then the outcome.
export function RetryNotice({ failure }: { failure: Failure | null }) {
  const retry = useContext(RetryContext);
  const pressedOn = useRef(failure);
  if (retry.phase !== 'trying') pressedOn.current = failure;
  const shown = retry.phase === 'trying' ? (pressedOn.current ?? failure) : failure;
  if (shown) return <FailureNotice {...shown} />;
  if (retry.phase === 'tried') return <LoadedNotice onGone={retry.told} />;
  return null;
}
