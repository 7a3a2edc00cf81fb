import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { AuthView } from '../auth/controller';

export type FirstScreenStage = 'loading' | 'signed-out' | 'waiting' | 'finishing';

interface FirstScreenProps {
  stage: FirstScreenStage;
  view?: Pick<AuthView, 'error' | 'notice' | 'methods' | 'opening'>;
  onSignIn?(method?: string): void;
  onCancel?(): void;
  // Puts the focus on "Sign in" as the screen comes (after signing out).
  focusSignIn?: boolean;
}

const EMPTY_VIEW: NonNullable<FirstScreenProps['view']> = {
  error: null,
  notice: null,
  methods: [],
  opening: false,
};

// Shown until the account state is known and whenever nobody is signed in.
export function FirstScreen({ stage, view = EMPTY_VIEW, onSignIn, onCancel, focusSignIn = false }: FirstScreenProps) {
  const { t } = useTranslation();
  const signInRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const previousStage = useRef(stage);

  // Keep keyboard focus on the control that replaced the one just pressed.
  useEffect(() => {
    const before = previousStage.current;
    previousStage.current = stage;
    if (before === stage) return;
    if (stage === 'waiting') cancelRef.current?.focus();
    else if (stage === 'signed-out' && (before === 'waiting' || before === 'finishing')) {
      signInRef.current?.focus();
    }
  }, [stage]);

  useEffect(() => {
    if (focusSignIn) signInRef.current?.focus();
  }, [focusSignIn]);

  // Escape ends the wait for the browser, as the Cancel button does.
  useEffect(() => {
    if (stage !== 'waiting' || !onCancel) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [stage, onCancel]);

  return (
    <main className="first-screen" aria-busy={stage === 'loading' || stage === 'finishing'}>
      <img className="first-screen__icon" src="/icon-192.png" alt="" width={96} height={96} />
      <h1 className="first-screen__title">{t('brand')}</h1>
      {stage === 'loading' && (
        <p className="first-screen__status" role="status">
          {t('common.loading')}
        </p>
      )}
      {stage === 'signed-out' && (
        <div className="first-screen__sign-in">
          <p className="first-screen__status">{t('signIn.prompt')}</p>
          {view.error && (
            <p className="first-screen__error" role="alert" data-testid="sign-in-error">
              {t(`signIn.${view.error.key}`, { detail: view.error.detail ?? '' })}
            </p>
          )}
          {view.notice && (
            <p className="first-screen__notice" role="status">
              {t(`signIn.${view.notice}`)}
            </p>
          )}
          <button
            ref={signInRef}
            type="button"
            className="first-screen__button"
            data-testid="sign-in-button"
            disabled={view.opening || !onSignIn}
            aria-describedby="sign-in-browser"
            onClick={() => onSignIn?.()}
          >
            {t('signIn.button')}
          </button>
          <p className="first-screen__hint" id="sign-in-browser">
            {t('signIn.browserOpens')}
          </p>
          {view.methods.length > 0 && (
            <div className="first-screen__methods" role="group" aria-label={t('signIn.otherWays')}>
              <p className="first-screen__divider" aria-hidden="true">
                {t('signIn.or')}
              </p>
              {view.methods.map((method) => (
                <button
                  key={method.id}
                  type="button"
                  className="first-screen__button first-screen__button--quiet"
                  data-testid={`sign-in-method-${method.id}`}
                  disabled={view.opening || !onSignIn}
                  onClick={() => onSignIn?.(method.id)}
                >
                  {method.label}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      {stage === 'waiting' && (
        <div className="first-screen__waiting" data-testid="sign-in-waiting">
          <span className="first-screen__spinner" aria-hidden="true" />
          <p className="first-screen__status first-screen__status--strong" role="status">
            {t('signIn.waiting')}
          </p>
          <p className="first-screen__status">
            {t('signIn.waitingHint')}
          </p>
          <button
            ref={cancelRef}
            type="button"
            className="first-screen__button first-screen__button--quiet"
            aria-keyshortcuts="Escape"
            onClick={() => onCancel?.()}
          >
            {t('common.cancel')}
          </button>
        </div>
      )}
      {stage === 'finishing' && (
        <div className="first-screen__waiting" data-testid="sign-in-finishing">
          <span className="first-screen__spinner" aria-hidden="true" />
          <p className="first-screen__status first-screen__status--strong" role="status">
            {t('signIn.finishing')}
          </p>
        </div>
      )}
    </main>
  );
}
