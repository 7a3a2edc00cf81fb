import type { HostCall } from './fetch';

// What the shell says about itself (shell_info). Each use asks once and keeps the answer; a failed
// or incomplete answer is asked again next time.

export interface ShellInfo {
  platform: string;
  version: string;
  store: string;
  fresh: boolean;
  clearsDevice: boolean;
  toolSession: boolean;
  builder: boolean;
  tablet: boolean;
}

export const DESKTOP_PLATFORMS: ReadonlySet<string> = new Set(['linux', 'macos', 'windows']);

export class ShellInfoIncompleteError extends Error {
  constructor() {
    super('the shell did not say what it is');
    this.name = 'ShellInfoIncompleteError';
  }
}

export function readShellInfo(value: unknown): ShellInfo | null {
  if (typeof value !== 'object' || value === null) return null;
  const answer = value as Record<string, unknown>;
  const { platform, version, store } = answer;
  if (typeof platform !== 'string' || typeof version !== 'string' || typeof store !== 'string') {
    return null;
  }
  if (platform === '' || version === '' || store === '') return null;
  return {
    platform,
    version,
    store,
    fresh: answer.fresh === true,
    clearsDevice: answer.clearsDevice === true,
    toolSession: answer.toolSession === true,
    builder: answer.builder === true,
    tablet: answer.tablet === true,
  };
}

// The build tab exists for the direct channel on a desktop platform.
export function offersBuilder(info: ShellInfo | null): boolean {
  return info !== null && info.store === 'direct' && DESKTOP_PLATFORMS.has(info.platform);
}

// A cached shell_info: one successful answer is kept for the life of the page.
export class ShellInfoSource {
  private readonly call: HostCall;
  private kept: ShellInfo | null = null;
  private pending: Promise<ShellInfo> | null = null;

  constructor(call: HostCall) {
    this.call = call;
  }

  get known(): ShellInfo | null {
    return this.kept;
  }

  get(): Promise<ShellInfo> {
    if (this.kept) return Promise.resolve(this.kept);
    this.pending ??= this.ask().finally(() => {
      this.pending = null;
    });
    return this.pending;
  }

  private async ask(): Promise<ShellInfo> {
    let answer: unknown;
    try {
      answer = await this.call('shell_info');
    } catch {
      throw new ShellInfoIncompleteError();
    }
    const info = readShellInfo(answer);
    if (!info) throw new ShellInfoIncompleteError();
    this.kept = info;
    return info;
  }
}
