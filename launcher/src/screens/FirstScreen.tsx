export type FirstScreenStage = 'loading' | 'signed-out';

interface FirstScreenProps {
  stage: FirstScreenStage;
}

// Shown until the account state is known; sign-in proper replaces the placeholder button.
export function FirstScreen({ stage }: FirstScreenProps) {
  return (
    <main className="first-screen" aria-busy={stage === 'loading'}>
      <img className="first-screen__icon" src="/icons/icon-192.png" alt="" width={96} height={96} />
      <h1 className="first-screen__title">Corvella</h1>
      {stage === 'loading' ? (
        <p className="first-screen__status" role="status">
          Loading…
        </p>
      ) : (
        <div className="first-screen__sign-in">
          <p className="first-screen__status">Sign in to see your apps.</p>
          <button type="button" className="first-screen__button" disabled>
            Sign in
          </button>
        </div>
      )}
    </main>
  );
}
