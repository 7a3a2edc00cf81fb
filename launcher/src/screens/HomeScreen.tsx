import type { Account } from '../auth/store';

interface HomeScreenProps {
  account: Account | null;
  onSignOut(): void;
}

function initialOf(account: Account | null): string {
  const source = account?.name ?? account?.email ?? '';
  const first = source.trim().codePointAt(0);
  return first === undefined ? '' : String.fromCodePoint(first).toLocaleUpperCase();
}

// The signed-in launcher; the catalogue and pinned apps come here.
export function HomeScreen({ account, onSignOut }: HomeScreenProps) {
  const name = account?.name ?? account?.email ?? null;
  const email = account?.name && account.email ? account.email : null;
  return (
    <div className="home">
      <header className="home__bar">
        <div className="home__brand">
          <img src="/icons/icon-192.png" alt="" width={28} height={28} />
          <span>Corvella</span>
        </div>
        <div className="home__account">
          <span className="home__avatar" aria-hidden="true">
            {initialOf(account)}
          </span>
          <p className="home__account-text" data-testid="signed-in-account">
            {name ? (
              <>
                <span className="home__account-label">Signed in as </span>
                <span className="home__account-name">{name}</span>
                {email && <span className="home__account-email"> {email}</span>}
              </>
            ) : (
              <span className="home__account-name">Signed in</span>
            )}
          </p>
          <button type="button" className="home__sign-out" onClick={onSignOut}>
            Sign out
          </button>
        </div>
      </header>
      <main className="home__body">
        <h1 className="home__title">Your apps</h1>
        <p className="home__empty">The apps you pin and use will appear here.</p>
      </main>
    </div>
  );
}
