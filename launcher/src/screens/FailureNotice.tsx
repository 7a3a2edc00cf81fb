import { createContext, useContext, useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { NoticeTone } from './homeNotice';

// A "Try again" asks again for every list that failed, and joins a read already on its way rather
// than asking twice. From the press until those reads have ended the notice says it is trying
// again; then it tells how that went, as decided when they ended: the failure again, or that the
// lists have loaded.

// idle: nothing pressed, or what the press came to is no longer told (the person moved to another
// screen, or a read they did not ask for has answered since); trying: the reads of the press run;
// failed, loaded: they have ended, with that outcome.
export type RetryPhase = 'idle' | 'trying' | 'failed' | 'loaded';

export interface Retry {
  phase: RetryPhase;
  // A read of a list the notice speaks for is on its way, whoever asked for it.
  reading: boolean;
  tryAgain(): void;
  // "Loaded." has been said: back to idle.
  told(): void;
  // Where the focus goes when a notice that held it goes.
  focusScreen(): void;
}

export const RetryContext = createContext<Retry>({
  phase: 'idle',
  reading: false,
  tryAgain: () => {},
  told: () => {},
  focusScreen: () => {},
});

// How long "Loaded." stays once the failure is gone.
export const LOADED_SHOWN_MS = 5_000;

export interface Failure {
  text: string;
  testId?: string;
  // Names what the text is about, where the notice speaks for more than one list.
  textTestId?: string;
  tone?: NoticeTone;
}

// Whether the focus was in a notice when it went, for the notice (or the nothing) that comes next.
interface NoticeFocus {
  wasInside: boolean;
}

// Notes, as the notice goes, whether it had the focus: once it is gone the focus has fallen to the
// page's body.
function useNoteFocusOnLeaving(box: RefObject<HTMLDivElement | null>, focus: NoticeFocus) {
  useLayoutEffect(() => {
    const node = box.current;
    return () => {
      focus.wasInside = node?.contains(document.activeElement) ?? false;
    };
  }, [box, focus]);
}

// Something did not load: what, and a way to ask again for everything that failed.
function FailureNotice({ failure, focus }: { failure: Failure; focus: NoticeFocus }) {
  const { text, testId, textTestId, tone = 'error' } = failure;
  const { t } = useTranslation();
  const retry = useContext(RetryContext);
  const box = useRef<HTMLDivElement>(null);
  useNoteFocusOnLeaving(box, focus);
  const trying = retry.phase === 'trying';
  return (
    <div
      ref={box}
      className={tone === 'error' ? 'notice notice--error' : 'notice'}
      role={tone === 'error' ? 'alert' : 'status'}
      data-testid={testId}
    >
      <p data-testid={textTestId}>
        {text}
        {retry.phase === 'failed' && <span data-testid="retry-failed"> {t('common.retryFailed')}</span>}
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
function LoadedNotice({ onGone, focus }: { onGone(): void; focus: NoticeFocus }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const focused = document.activeElement;
    if (focus.wasInside || !focused || focused === document.body) box.current?.focus({ preventScroll: true });
  }, [focus]);
  useNoteFocusOnLeaving(box, focus);

  useEffect(() => {
    const timer = setTimeout(onGone, LOADED_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [onGone]);

  return (
    <div ref={box} className="notice" role="status" tabIndex={-1} data-testid="lists-loaded">
      <p>{t('common.loaded')}</p>
    </div>
  );
}

// A screen's notice about its lists. While a read of one of them runs (asked for or not) the failure
// on screen stays as it was until the read answers: a list on its way is no failure for a moment,
// and the notice would come and go under the person's focus. A read of another list changes
// nothing here. "Loaded." is said only when the press's reads have loaded the notice's lists. A
// notice that goes with the focus in it leaves the focus on the screen, never on the page's body.
export function RetryNotice({ failure }: { failure: Failure | null }) {
  const retry = useContext(RetryContext);
  const holding = retry.reading || retry.phase === 'trying';
  const held = useRef(failure);
  if (!holding) held.current = failure;
  const shown = holding ? (held.current ?? failure) : failure;
  const kind = shown ? 'failure' : retry.phase === 'loaded' ? 'loaded' : null;

  const focus = useRef<NoticeFocus>({ wasInside: false }).current;
  const kindBefore = useRef(kind);
  const { focusScreen } = retry;
  useLayoutEffect(() => {
    if (kindBefore.current === kind) return;
    kindBefore.current = kind;
    const { wasInside } = focus;
    focus.wasInside = false;
    // "Loaded." takes the focus itself.
    if (wasInside && kind !== 'loaded') focusScreen();
  }, [kind, focus, focusScreen]);

  if (shown) return <FailureNotice failure={shown} focus={focus} />;
  if (kind === 'loaded') return <LoadedNotice onGone={retry.told} focus={focus} />;
  return null;
}
