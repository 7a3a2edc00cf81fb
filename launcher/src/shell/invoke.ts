import { HOST_COMMAND_PREFIX, type HostCommand } from './commands';
import { shellInternals, type ShellScope } from './mode';

export class ShellUnavailableError extends Error {
  constructor() {
    super('not running in the shell');
    this.name = 'ShellUnavailableError';
  }
}

// Calls one of the shell's app-host commands. The answer's shape is the caller's to check: the
// shell may be older or newer than this launcher. Always settles as a promise, even when the
// injected channel throws at once.
export async function invokeHost<T = unknown>(
  command: HostCommand,
  args: object = {},
  scope?: ShellScope,
): Promise<T> {
  const internals = shellInternals(scope);
  if (!internals) throw new ShellUnavailableError();
  return (await internals.invoke(HOST_COMMAND_PREFIX + command, args)) as T;
}
