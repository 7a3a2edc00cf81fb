import type { ShellInfo } from './info';

// The last shell version the launcher ran in, so a start can tell that the shell was updated
// since the one before.

export const SHELL_VERSION_KEY = 'corvella:shell:version:v1';

export interface VersionSeen {
  // The version of the start before, or null on the first start (or when it was not kept).
  previous: string | null;
  current: string;
}

// Keeps the running shell's version; null when the shell did not say which it is.
export function noteShellVersion(storage: Storage | null, info: ShellInfo | null): VersionSeen | null {
  if (!info || typeof info.version !== 'string' || info.version === '') return null;
  let previous: string | null = null;
  try {
    previous = storage?.getItem(SHELL_VERSION_KEY) ?? null;
    if (previous !== info.version) storage?.setItem(SHELL_VERSION_KEY, info.version);
  } catch {
    // Kept at the next start.
  }
  return { previous, current: info.version };
}
