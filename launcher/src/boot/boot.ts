// The boot script (/corvella-boot-(hash).js): a classic script in the page's head that runs
// before the app. It defines the build record, collects early errors in the shell, and marks a
// page that a Corvella shell hosts. The build writes the record's values in
// (__CORVELLA_BUILD_VALUES__, see vite/launcherFiles.ts).
import { isInCorvella, isShellMode, type ShellScope } from '../shell/mode';
import { defineBuildRecord, makeBuildRecord, type BuildValues } from './buildRecord';
import { installEarlyErrors } from './earlyErrors';

declare const __CORVELLA_BUILD_VALUES__: BuildValues;

export const IN_CORVELLA_ATTRIBUTE = 'data-in-corvella';

export function boot(win: Window, values: BuildValues): void {
  defineBuildRecord(win, makeBuildRecord(values));
  if (isShellMode(win as unknown as ShellScope)) installEarlyErrors(win);
  if (isInCorvella(win as unknown as ShellScope)) win.document.documentElement.setAttribute(IN_CORVELLA_ATTRIBUTE, '');
}

if (typeof __CORVELLA_BUILD_VALUES__ !== 'undefined') boot(window, __CORVELLA_BUILD_VALUES__);
