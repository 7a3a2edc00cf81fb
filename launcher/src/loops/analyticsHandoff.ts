import type { AnalyticsClient } from '../analytics/client';
import { initialConsent, keepConsent, type Consent } from '../analytics/consent';
import { earlyErrorEvent } from '../analytics/earlyErrorEvents';
import type { EarlyErrors } from '../boot/earlyErrors';
import type { HandoffSource } from '../open/opener';
import type { FetchFunction, HostCall } from '../shell/fetch';
import type { ShellInfo } from '../shell/info';
import type { PageSignals } from './page';
import { uploadCrashRecords, uploadUsageRecords, type UploadTarget } from './recordUploads';
import { RoundLoop } from './rounds';
import { systemTimers, waitAtMost, type Timers } from './timers';

// Analytics as far as the shell is concerned: the hand-off value that carries the launcher's
// visitor into the apps it opens, and the upload of the shell's crash and usage records, all only
// with the user's consent. Without consent the shell's records are cleared and the hand-off value
// removed, so nothing of it ever leaves the device.

export const REFRESH_INTERVAL_MS = 600_000;
export const REFRESH_MIN_GAP_MS = 10_000;

const PLAIN_ID = /^[A-Za-z0-9_-]{8,64}$/;

// The hand-off token of a visitor and session, or null when the ids cannot travel in one.
export function handoffToken(distinctId: string, sessionId: string): string | null {
  if (!PLAIN_ID.test(distinctId) || !PLAIN_ID.test(sessionId)) return null;
  return `v1.${distinctId}.${sessionId}.1`;
}

// The first start after an install is reported once, whenever analytics first runs.
export const INSTALL_KEY = 'corvella:shell:install:v1';

function installState(storage: Storage | null): string | null {
  try {
    return storage?.getItem(INSTALL_KEY) ?? null;
  } catch {
    return null;
  }
}

function setInstallState(storage: Storage | null, state: 'waiting' | 'done'): void {
  try {
    storage?.setItem(INSTALL_KEY, state);
  } catch {
    // Reported again, or not at all: either is harmless.
  }
}

// Marks a fresh install as waiting for its report (even before consent is known).
export async function noteFreshInstall(
  storage: Storage | null,
  shellInfo: () => Promise<ShellInfo | null>,
): Promise<void> {
  if (installState(storage) !== null) return;
  if ((await shellInfo())?.fresh) setInstallState(storage, 'waiting');
}

export interface AnalyticsDeps {
  call: HostCall;
  page: PageSignals;
  storage: Storage | null;
  // The page's own fetch: the analytics service is reached directly, not through the shell.
  fetch: FetchFunction;
  load(): Promise<AnalyticsClient>;
  key: string;
  intakeUrl: string;
  timeZone: string;
  // What the shell says it is (platform, version, store, whether freshly installed).
  shellInfo?(): Promise<ShellInfo | null>;
  // The page's errors from before analytics ran (the boot script's collector), taken over once
  // analytics runs with consent.
  earlyErrors?: EarlyErrors | null;
  timers?: Timers;
}

export class Analytics implements HandoffSource {
  private readonly deps: AnalyticsDeps;
  private readonly timers: Timers;
  private readonly listeners = new Set<() => void>();
  private consentState: Consent;
  private client: AnalyticsClient | null = null;
  private loading: Promise<AnalyticsClient | null> | null = null;
  private loop: RoundLoop | null = null;
  private offReturn: (() => void) | null = null;
  private lastRoundAt = -Infinity;
  private roundInFlight: Promise<void> = Promise.resolve();
  private crashesSent = false;

  constructor(deps: AnalyticsDeps) {
    this.deps = deps;
    this.timers = deps.timers ?? systemTimers;
    this.consentState = initialConsent(deps.storage, deps.timeZone);
  }

  get consent(): Consent {
    return this.consentState;
  }

  get isRunning(): boolean {
    return this.consentState === 'granted' && this.loading !== null;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  start(): void {
    if (this.consentState === 'granted') void this.begin();
    else if (this.consentState === 'denied') void this.forget();
    // 'ask': nothing until the user answers.
  }

  // The user's answer, from the consent bar or the settings.
  answer(allow: boolean): void {
    const consent = allow ? 'granted' : 'denied';
    keepConsent(this.deps.storage, consent);
    if (consent === this.consentState && consent === 'granted' && this.loading) return;
    this.consentState = consent;
    for (const listener of this.listeners) listener();
    if (allow) void this.begin();
    else this.end();
  }

  running(): boolean {
    return this.isRunning;
  }

  // The hand-off token for an app about to open, waiting at most timeoutMs for analytics to be
  // ready.
  async token(timeoutMs: number): Promise<string | null> {
    if (!this.isRunning) return null;
    const client = this.client ?? (await waitAtMost(this.loading!, timeoutMs, this.timers));
    return client ? handoffToken(client.distinctId(), client.sessionId()) : null;
  }

  private begin(): Promise<AnalyticsClient | null> {
    this.loading ??= this.deps
      .load()
      .then(async (client) => {
        if (this.consentState !== 'granted') return null;
        this.client = client;
        const info = (await this.deps.shellInfo?.().catch(() => null)) ?? null;
        if (info) {
          const shell = { platform: info.platform, version: info.version, store: info.store };
          client.register({
            shell_platform: shell.platform,
            shell_version: shell.version,
            shell_store: shell.store,
          });
          if (installState(this.deps.storage) === 'waiting') {
            client.capture('shell_installed', shell);
            setInstallState(this.deps.storage, 'done');
          }
        }
        this.takeOverEarlyErrors();
        this.startRounds();
        return client;
      })
      .catch(() => null);
    return this.loading;
  }

  // Errors reach the service only while consent holds; those raised meanwhile are dropped.
  private takeOverEarlyErrors(): void {
    this.deps.earlyErrors?.takeOver((report) => {
      if (this.consentState === 'granted') this.client?.capture('$exception', earlyErrorEvent(report));
    });
  }

  private startRounds(): void {
    this.loop = new RoundLoop(
      () => (this.roundInFlight = this.round()),
      REFRESH_INTERVAL_MS,
      this.timers,
    );
    this.offReturn = this.deps.page.onReturn(() => {
      if (this.loop?.isRunning) return;
      if (this.timers.now() - this.lastRoundAt < REFRESH_MIN_GAP_MS) return;
      this.loop?.trigger();
    });
    this.loop.trigger();
  }

  private end(): void {
    this.loop?.stop();
    this.loop = null;
    this.offReturn?.();
    this.offReturn = null;
    this.client?.optOut();
    this.client = null;
    this.loading = null;
    // After a round that still runs, so that its hand-off value does not outlive the clearing.
    void this.roundInFlight.finally(() => this.forget());
  }

  // Nothing recorded so far may be sent later, and apps get no hand-off.
  private async forget(): Promise<void> {
    const { call } = this.deps;
    await Promise.allSettled([
      call('crash_clear'),
      call('usage_clear'),
      call('set_handoff', { value: null }),
    ]);
  }

  private target(client: AnalyticsClient): UploadTarget {
    return {
      fetch: this.deps.fetch,
      intakeUrl: this.deps.intakeUrl,
      key: this.deps.key,
      distinctId: client.distinctId(),
      allowed: () => this.client === client,
    };
  }

  // Hand-off value and usage upload at the same moments; the crash upload once per start.
  private async round(): Promise<void> {
    const client = this.client;
    if (!client || this.consentState !== 'granted') return;
    this.lastRoundAt = this.timers.now();
    const { call } = this.deps;
    const token = handoffToken(client.distinctId(), client.sessionId());
    if (token) await call('set_handoff', { value: token }).catch(() => {});
    if (this.client !== client) return;
    if (!this.crashesSent) {
      this.crashesSent = true;
      await uploadCrashRecords(call, this.target(client)).catch(() => {});
    }
    await uploadUsageRecords(call, this.target(client)).catch(() => {});
  }
}
