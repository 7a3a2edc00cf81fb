import type { AuthController } from './auth/controller';
import { useAuthView } from './auth/useAuth';
import { FirstScreen } from './screens/FirstScreen';
import { HomeScreen } from './screens/HomeScreen';

export function App({ auth }: { auth: AuthController }) {
  const view = useAuthView(auth);
  if (view.stage === 'signed-in') {
    return <HomeScreen account={view.account} onSignOut={() => void auth.signOut()} />;
  }
  return (
    <FirstScreen
      stage={view.stage}
      view={view}
      onSignIn={(method) => void auth.signIn(method)}
      onCancel={() => auth.cancelWait()}
    />
  );
}
