import type { AnalyticsClient } from '../analytics/client';
import type { EarlyErrors } from '../boot/earlyErrors';
import { EVENT_INTAKE_URL } from '../analytics/config';
import { NO_HANDOFF, type HandoffSource } from '../open/opener';
import type { FetchFunction, HostCall } from '../shell/fetch';
import type { ShellInfo, ShellInfoSource } from '../shell/info';
import { noteShellVersion } from '../shell/versionSeen';
import { appAccountReporter, systemAccountReporter } from './accountReporters';
import { Analytics, noteFreshInstall } from './analyticsHandoff';
import { AppSignInBroker } from './appSignInBroker';
import type { PageSignals } from './page';
import { finishPendingDeviceClear } from './pendingDeviceClear';
import { PushRegistration } from './pushRegistration';
import { RemindersCheck } from './remindersCheck';
import type { LauncherSession } from './session';
import type { Timers } from './timers';
import { ToolSessionKeeper } from './toolSessionKeeper';

// The launcher's start-up in the shell: analytics first (before anything could be recorded
// without consent), then, once the sign-in is built, each background loop on its own, in a fixed
// order. Rendering and the ready probe follow in the page's entry.

function shellInfoOrNull(source: ShellInfoSource): Promise<ShellInfo | null> {
  return source.get().catch(() => null);
}

export interface AnalyticsStartDeps {
  call: HostCall;
  page: PageSignals;
  storage: Storage | null;
  pageFetch: FetchFunction;
  shellInfo: ShellInfoSource;
  key: string;
  load(): Promise<AnalyticsClient>;
  timeZone: string;
  earlyErrors?: EarlyErrors | null;
  timers?: Timers;
}

// Null when the build names no analytics project: then no record of the shell is touched.
export function startAnalytics(deps: AnalyticsStartDeps): Analytics | null {
  if (!deps.key) return null;
  const shellInfo = () => shellInfoOrNull(deps.shellInfo);
  const analytics = new Analytics({
    call: deps.call,
    page: deps.page,
    storage: deps.storage,
    fetch: deps.pageFetch,
    load: deps.load,
    key: deps.key,
    intakeUrl: EVENT_INTAKE_URL,
    timeZone: deps.timeZone,
    shellInfo,
    earlyErrors: deps.earlyErrors,
    timers: deps.timers,
  });
  void noteFreshInstall(deps.storage, shellInfo);
  analytics.start();
  return analytics;
}

export interface ShellLoopsDeps {
  call: HostCall;
  session: LauncherSession;
  page: PageSignals;
  storage: Storage | null;
  shellInfo: ShellInfoSource;
  analytics: Analytics | null;
  timers?: Timers;
}

export interface ShellLoops {
  reminders: RemindersCheck;
  push: PushRegistration;
  broker: AppSignInBroker;
  keeper(): ToolSessionKeeper | null;
  // What the screens' opener and sign-out use.
  handoff: HandoffSource;
  beforeToolOpens(): Promise<void>;
  beforeSignOut(): Promise<void>;
  stop(): void;
}

export const START_ORDER = [
  'pending device clear',
  'app-account reporter',
  'app sign-in broker',
  "tools' session keeper",
  'system-account reporter',
  'push registration',
  'reminders check',
] as const;

export function startShellLoops(deps: ShellLoopsDeps): ShellLoops {
  const { call, session, page, storage, timers } = deps;
  const info = shellInfoOrNull(deps.shellInfo);
  const appAccount = appAccountReporter(call, session);
  const broker = new AppSignInBroker({ call, session, page, timers });
  let keeper: ToolSessionKeeper | null = null;
  const systemAccount = systemAccountReporter(call, session);
  const push = new PushRegistration({ call, session, page, storage, timers });
  const reminders = new RemindersCheck({ call, session, page, storage, timers });

  void info.then((shell) => noteShellVersion(storage, shell));
  // In START_ORDER; none waits for another.
  void info.then((shell) => {
    if (shell?.clearsDevice) void finishPendingDeviceClear({ call, session, page, storage });
  });
  void appAccount.start();
  void broker.start();
  void info.then((shell) => {
    if (!shell?.toolSession) return;
    keeper = new ToolSessionKeeper({ call, session, page, storage, timers });
    keeper.start();
  });
  void systemAccount.start();
  void push.start();
  void reminders.start();

  return {
    reminders,
    push,
    broker,
    keeper: () => keeper,
    handoff: deps.analytics ?? NO_HANDOFF,
    beforeToolOpens: async () => {
      await keeper?.beforeTool();
    },
    beforeSignOut: async () => {
      await keeper?.endBeforeSignOut();
    },
    stop: () => {
      appAccount.stop();
      broker.stop();
      keeper?.stop();
      systemAccount.stop();
      push.stop();
      reminders.stop();
    },
  };
}
