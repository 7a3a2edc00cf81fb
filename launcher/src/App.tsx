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
  // The focus was on a screen that signing in or out took away. Signed out, it goes to "Sign in";
  // signed in on the sign-in screen, to the tab row. A launcher that starts signed in leaves it.
  const [stageBefore, setStageBefore] = useState(view.stage);
  const [arrived, setArrived] = useState<'signed-in' | 'signed-out' | null>(null);
  if (stageBefore !== view.stage) {
    setStageBefore(view.stage);
    if (view.stage === 'signed-in') setArrived(stageBefore === 'loading' ? null : 'signed-in');
    else if (stageBefore === 'signed-in') setArrived('signed-out');
  }
  if (view.stage === 'signed-in') {
    return <LauncherShell auth={auth} account={view.account} focusTabs={arrived === 'signed-in'} />;
  }
  return (
    <FirstScreen
      stage={view.stage}
      view={view}
      focusSignIn={arrived === 'signed-out'}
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
