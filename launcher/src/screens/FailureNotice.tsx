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
  tryAgain(): void;
  // "Loaded." has been said: back to idle.
  told(): void;
  // Where the focus goes when a notice that held it goes.
  focusScreen(): void;
}

export const RetryContext = createContext<Retry>({
  phase: 'idle',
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

// Something did not load: what, and a way to ask again for everything that failed. Without a
// failure it is the press still on its way after its lists stopped failing: only its button. The
// focus, when it was on the "Loaded." this replaces, comes to "Try again".
function FailureNotice({ failure, focus }: { failure: Failure | null; focus: NoticeFocus }) {
  const { t } = useTranslation();
  const retry = useContext(RetryContext);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    if (focus.wasInside) button.current?.focus({ preventScroll: true });
  }, [focus]);
  useNoteFocusOnLeaving(box, focus);
  const trying = retry.phase === 'trying';
  const error = failure !== null && (failure.tone ?? 'error') === 'error';
  return (
    <div
      ref={box}
      className={error ? 'notice notice--error' : 'notice'}
      role={error ? 'alert' : 'status'}
      data-testid={failure?.testId}
    >
      {failure && (
        <p data-testid={failure.textTestId}>
          {failure.text}
          {retry.phase === 'failed' && <span data-testid="retry-failed"> {t('common.retryFailed')}</span>}
        </p>
      )}
      {/* Kept focusable while it waits, so the focus of the person who pressed it stays put. */}
      <button
        ref={button}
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

// A screen's notice about its lists: the failure of each list whose latest answer failed (a list
// asked again keeps its failure until it answers, so the notice does not come and go under the
// person's focus), speaking only for the lists the screen shows. While a press runs its notice
// stays, with only its button once none of its lists fails any more, until the press tells how it
// went: the failure again, or "Loaded.". A notice that replaces another takes the focus it had; one
// that goes with the focus in it leaves the focus on the screen, never on the page's body.
export function RetryNotice({ failure }: { failure: Failure | null }) {
  const retry = useContext(RetryContext);
  const kind = failure || retry.phase === 'trying' ? 'failure' : retry.phase === 'loaded' ? 'loaded' : null;

  const focus = useRef<NoticeFocus>({ wasInside: false }).current;
  const kindBefore = useRef(kind);
  const { focusScreen } = retry;
  useLayoutEffect(() => {
    if (kindBefore.current === kind) return;
    kindBefore.current = kind;
    const { wasInside } = focus;
    focus.wasInside = false;
    // A notice that comes in its place takes the focus itself.
    if (wasInside && kind === null) focusScreen();
  }, [kind, focus, focusScreen]);

  if (kind === 'failure') return <FailureNotice failure={failure} focus={focus} />;
  if (kind === 'loaded') return <LoadedNotice onGone={retry.told} focus={focus} />;
  return null;
}
