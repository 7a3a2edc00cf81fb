import { useState, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import type { i18n } from 'i18next';
import type { AuthController } from './auth/controller';
import { useAuthView } from './auth/useAuth';
import { startI18n } from './i18n';
import { FirstScreen } from './screens/FirstScreen';
import { LauncherShell } from './screens/LauncherShell';
import { ServicesContext, type LauncherServices } from './screens/services';

interface AppProps {
  auth: AuthController;
  services: LauncherServices;
  i18n?: i18n;
  // Shown beside the screens, with the same words and services (the consent bar).
  children?: ReactNode;
}

function Screens({ auth }: { auth: AuthController }) {
  const view = useAuthView(auth);
  const signedIn = view.stage === 'signed-in';
  // The focus was inside the launcher that signing out took away: it goes to "Sign in".
  const [wasSignedIn, setWasSignedIn] = useState(signedIn);
  const [signedOutHere, setSignedOutHere] = useState(false);
  if (wasSignedIn !== signedIn) {
    setWasSignedIn(signedIn);
    setSignedOutHere(!signedIn);
  }
  if (view.stage === 'signed-in') {
    return <LauncherShell auth={auth} account={view.account} />;
  }
  return (
    <FirstScreen
      stage={view.stage}
      view={view}
      focusSignIn={signedOutHere}
      onSignIn={(method) => void auth.signIn(method)}
      onCancel={() => auth.cancelWait()}
    />
  );
}

export function App({ auth, services, i18n, children }: AppProps) {
  const [messages] = useState(() => i18n ?? startI18n());
  return (
    <I18nextProvider i18n={messages}>
      <ServicesContext.Provider value={services}>
        <Screens auth={auth} />
        {children}
      </ServicesContext.Provider>
    </I18nextProvider>
  );
}
