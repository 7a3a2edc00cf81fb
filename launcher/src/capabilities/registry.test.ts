import { describe, expect, it } from 'vitest';
// The shell's own table, read as text: the two copies must never part.
import shellSource from '../../../core/src/apps/capability_registry.cpp?raw';
import { CAPABILITIES, PLATFORMS, declarableDeviceEntries, findCapability, platformNote } from './registry';

interface ShellRecord {
  id: string;
  methods: string[];
  permissions: string[];
  platforms: string[];
  declarable: boolean;
  sensitive: boolean;
  tier: string;
}

function names(list: string): string[] {
  return [...list.matchAll(/"([^"]*)"/g)].map((match) => match[1]!);
}

// The shell writes each record as record(id, {methods}, {permissions}, {five platform entries},
// declarable, storeSensitive, tier), every one at capability version 1.
function shellRecords(source: string): ShellRecord[] {
  const table = /kRegistry = \{\{([\s\S]*?)\}\};/.exec(source);
  if (!table) throw new Error('the shell registry table was not found');
  const record =
    /record\(\s*"([^"]+)",\s*\{([^}]*)\},\s*\{([^}]*)\},\s*\{([^}]*)\},\s*(true|false),\s*(true|false),\s*kTier([ABCD])\s*\)/g;
  return [...table[1]!.matchAll(record)].map(([, id, methods, permissions, platforms, declarable, sensitive, tier]) => ({
    id: id!,
    methods: names(methods!),
    permissions: names(permissions!),
    platforms: platforms!.split(',').map((entry) => entry.trim()),
    declarable: declarable === 'true',
    sensitive: sensitive === 'true',
    tier: tier!,
  }));
}

// The shell's platform constants (kN, kN010, kW, kNo, kLater) as "mode since".
function shellPlatformConstants(source: string): Map<string, string> {
  const constants = new Map<string, string>();
  const entry = /constexpr PlatformEntry (\w+)\{PlatformMode::k(\w+), "([^"]*)"\};/g;
  for (const [, name, mode, since] of source.matchAll(entry)) {
    constants.set(name!, `${mode!.toLowerCase()} ${since!}`.trim());
  }
  return constants;
}

function launcherPlatform(mode: string, since: string | undefined): string {
  return `${mode} ${since ?? ''}`.trim();
}

describe('the capability registry copy', () => {
  const records = shellRecords(shellSource);
  const constants = shellPlatformConstants(shellSource);

  it('reads all 62 records of the shell', () => {
    expect(records).toHaveLength(62);
    expect(CAPABILITIES).toHaveLength(62);
    expect(constants.size).toBe(5);
  });

  it('matches the shell record for record, in the shell order', () => {
    const shell = records.map((record) => ({
      id: record.id,
      methods: record.methods,
      permissions: record.permissions,
      platforms: record.platforms.map((name) => constants.get(name) ?? `unknown ${name}`),
      declarable: record.declarable,
      sensitive: record.sensitive,
      tier: record.tier,
      version: 1,
    }));
    const copy = CAPABILITIES.map((entry) => ({
      id: entry.id,
      methods: [...entry.methods],
      permissions: [...entry.permissions],
      platforms: PLATFORMS.map((name) => launcherPlatform(entry.platforms[name].mode, entry.platforms[name].since)),
      declarable: entry.declarable,
      sensitive: entry.sensitive,
      tier: entry.tier,
      version: entry.version,
    }));
    expect(copy).toEqual(shell);
  });

  it('gives every record a label and a group', () => {
    for (const entry of CAPABILITIES) {
      expect(entry.label.trim()).not.toBe('');
      expect(entry.group).toBeTruthy();
    }
    expect(new Set(CAPABILITIES.map((entry) => entry.id)).size).toBe(62);
  });

  it('finds ids exactly', () => {
    expect(findCapability('location.session')?.id).toBe('location.session');
    expect(findCapability('Camera')).toBeUndefined();
    expect(findCapability(' camera')).toBeUndefined();
  });

  it('lists the 50 declarable capabilities as device entries', () => {
    const entries = declarableDeviceEntries();
    expect(entries).toHaveLength(50);
    expect(entries[0]).toBe('device:notify.local');
    expect(entries).not.toContain('device:appWindow');
  });

  it('words a note per platform', () => {
    const print = findCapability('print')!;
    expect(platformNote(print, 'android')).toBe('from shell 0.1.0');
    expect(platformNote(print, 'linux')).toBe('through the web view from shell 1.0.0');
    expect(platformNote(findCapability('share')!, 'linux')).toBe('not on this platform');
    expect(platformNote(findCapability('usb')!, 'android')).toBe('not yet on this platform');
  });
});
