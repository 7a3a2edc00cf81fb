import { useSyncExternalStore } from 'react';
import type { AuthController, AuthView } from './controller';

export function useAuthView(controller: AuthController): AuthView {
  return useSyncExternalStore(controller.subscribe, controller.getView);
}
