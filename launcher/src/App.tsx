import { FirstScreen } from './screens/FirstScreen';

// Until sign-in exists there is no account state to wait for, so the page starts signed out.
export function App() {
  return <FirstScreen stage="signed-out" />;
}
