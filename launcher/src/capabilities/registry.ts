// The launcher's copy of the shell's capability registry: the 62 device capabilities an app page
// may ask the shell for, in the shell's order, with what people are shown of each. The shell's own
// table (core/src/apps/capability_registry.cpp) decides; registry.test.ts fails when the two part.

export const PLATFORMS = ['ios', 'android', 'macos', 'windows', 'linux'] as const;
export type Platform = (typeof PLATFORMS)[number];

export type PlatformMode = 'web' | 'native' | 'no' | 'later';
export type Tier = 'A' | 'B' | 'C' | 'D';
export type Group =
  | 'shell'
  | 'notifications'
  | 'windows'
  | 'media'
  | 'files'
  | 'sharing'
  | 'sensors'
  | 'health'
  | 'location'
  | 'connectivity'
  | 'people'
  | 'ai';

export interface PlatformSupport {
  mode: PlatformMode;
  // The shell version from which the platform provides it; only for web and native.
  since?: string;
}

export interface Capability {
  id: string;
  label: string;
  group: Group;
  tier: Tier;
  // An app may list it among its device entries ("device:" + id); tier C never.
  declarable: boolean;
  methods: readonly string[];
  permissions: readonly string[];
  // Sensitive for store review.
  sensitive: boolean;
  version: number;
  platforms: Readonly<Record<Platform, PlatformSupport>>;
}

// Platform columns in the shell's order: N native since 1.0.0, N0.1.0 native since 0.1.0, W web
// since 1.0.0, "no" never, "later" not yet.
type Column = 'N' | 'N0.1.0' | 'W' | 'no' | 'later';
type Row = [
  id: string,
  label: string,
  group: Group,
  tier: Tier,
  methods: string,
  permissions: string,
  sensitive: boolean,
  platforms: `${Column} ${Column} ${Column} ${Column} ${Column}`,
];

const ROWS: readonly Row[] = [
  ['appWindow', 'App window', 'shell', 'C', '', '', false, 'N N N N N'],
  ['signIn', 'Sign-in', 'shell', 'C', '', '', false, 'N N N N N'],
  ['secureStorage', 'Secure storage', 'shell', 'C', '', '', false, 'N N N N N'],
  ['push', 'Push messages', 'shell', 'C', '', 'notifications', false, 'N N N N no'],
  ['reminders', 'Reminders', 'shell', 'C', '', '', false, 'N N N N N'],
  ['notify.local', 'Notifications', 'notifications', 'B', 'show', 'notifications', false, 'N N N N N'],
  ['notify.ask', 'Ask to notify', 'notifications', 'B', 'state ask changed', '', false, 'N0.1.0 N0.1.0 N0.1.0 N0.1.0 N0.1.0'],
  ['badge', 'Icon badge', 'notifications', 'B', 'set', '', false, 'N N N N N'],
  ['backgroundRefresh', 'Background refresh', 'shell', 'C', '', '', false, 'N N N N N'],
  ['serviceWorkers', 'Offline pages', 'shell', 'C', '', '', false, 'no W W W W'],
  ['deepLinks', 'Links into the app', 'shell', 'C', '', '', false, 'N N N N N'],
  ['openFiles', 'Opening files', 'shell', 'C', '', '', false, 'N N N N N'],
  ['shareInto', 'Sharing into the app', 'shell', 'C', '', '', false, 'N N N N no'],
  ['biometricLock', 'Biometric lock', 'shell', 'C', '', '', false, 'N N N N no'],
  ['updates', 'Updates', 'shell', 'C', '', '', false, 'N N N N N'],
  ['popups', 'Pop-up windows', 'windows', 'B', 'open', '', false, 'N N N N N'],
  ['camera', 'Camera', 'media', 'A', '', 'camera', true, 'W W W W W'],
  ['microphone', 'Microphone', 'media', 'A', '', 'microphone', true, 'W W W W W'],
  ['filePicker', 'Choosing files', 'files', 'A', '', '', false, 'W N W W W'],
  ['download', 'Downloads', 'files', 'B', 'save', '', false, 'N N N N N'],
  ['print', 'Printing', 'sharing', 'B', 'print', '', false, 'N N0.1.0 N W W'],
  ['share', 'Sharing', 'sharing', 'B', 'share', '', false, 'N N0.1.0 N N no'],
  ['clipboard', 'Clipboard', 'sharing', 'A', '', '', false, 'W W W W W'],
  ['speechOut', 'Reading aloud', 'media', 'A', '', '', false, 'W W W W W'],
  ['speechRecognition', 'Speech recognition', 'media', 'B', 'start stop', 'microphone speech', true, 'N N N N no'],
  ['backgroundAudio', 'Background audio', 'media', 'B', 'set', '', false, 'N0.1.0 N0.1.0 W W W'],
  ['fullscreen', 'Full screen', 'windows', 'B', 'enter exit lockOrientation', '', false, 'N N N N N'],
  ['keepAwake', 'Keeping the screen on', 'windows', 'B', 'request release', '', false, 'N N0.1.0 N N N'],
  ['haptics', 'Vibration', 'sensors', 'B', 'impact notify vibrate pattern cancel', '', false, 'N N0.1.0 N no no'],
  ['fileSystemAccess', 'Folders on this device', 'files', 'A', '', '', false, 'no no no W no'],
  ['health', 'Health data', 'health', 'D', 'availability read write', 'health.read health.write', true, 'N N no no no'],
  ['motion', 'Motion', 'sensors', 'D', 'subscribe unsubscribe', 'motion', false, 'W W no N N'],
  ['orientation', 'Orientation', 'sensors', 'A', '', '', false, 'W W no N N'],
  ['magnetometer', 'Compass', 'sensors', 'D', 'subscribe unsubscribe', '', false, 'N N no N N'],
  ['proximity', 'Proximity', 'sensors', 'D', 'subscribe unsubscribe', '', false, 'N N no N no'],
  ['ambientLight', 'Ambient light', 'sensors', 'D', 'subscribe unsubscribe', '', false, 'no N no N N'],
  ['barometer', 'Air pressure', 'sensors', 'D', 'subscribe unsubscribe', 'motion', false, 'N N no no no'],
  ['activity', 'Steps and activity', 'health', 'D', 'steps current', 'motion', true, 'N N no no no'],
  ['depthCapture', 'Depth camera', 'media', 'D', 'availability capture', 'camera', true, 'N N no later no'],
  ['location', 'Location', 'location', 'A', '', 'location', true, 'W W W W W'],
  ['location.session', 'Location while in use', 'location', 'D', 'start stop', 'location', true, 'N N no no no'],
  ['ble', 'Bluetooth devices', 'connectivity', 'D', 'scan connect read write subscribe disconnect', 'bluetooth', true, 'N N N N N'],
  ['bluetooth.classic', 'Classic Bluetooth', 'connectivity', 'D', 'scan connect', 'bluetooth', true, 'no N later later later'],
  ['wifi.current', 'Current Wi-Fi network', 'connectivity', 'D', 'current', 'location', true, 'N N N N N'],
  ['wifi.scan', 'Nearby Wi-Fi networks', 'connectivity', 'D', 'scan', 'location nearbyWifi', true, 'no N N N N'],
  ['wifi.join', 'Joining Wi-Fi', 'connectivity', 'D', 'join', '', true, 'N N N N N'],
  ['localNetwork', 'Local network', 'connectivity', 'D', 'discover', 'localNetwork', true, 'N N N N N'],
  ['nfc', 'NFC tags', 'connectivity', 'D', 'read write', 'nfc', true, 'N N no no no'],
  ['uwb', 'Ultra-wideband', 'connectivity', 'D', 'range', '', false, 'later later no no no'],
  ['usb', 'USB devices', 'connectivity', 'D', 'list open transfer', '', true, 'no later N N N'],
  ['contacts', 'Choosing a contact', 'people', 'B', 'pick', '', true, 'N N N no no'],
  ['contacts.read', 'Contacts', 'people', 'D', 'list', 'contacts', true, 'N N N no no'],
  ['calendar', 'Calendar', 'people', 'D', 'addEvent listEvents', 'calendar', true, 'N N N N N'],
  ['ai.prompt', 'On-device assistant', 'ai', 'D', 'availability prompt', '', true, 'N N N N no'],
  ['ai.summarize', 'Summaries', 'ai', 'D', 'availability summarize', '', true, 'N N N N no'],
  ['ai.rewrite', 'Rewriting', 'ai', 'D', 'availability rewrite', '', true, 'N N N N no'],
  ['ai.proofread', 'Proofreading', 'ai', 'D', 'availability proofread', '', true, 'N N N N no'],
  ['ai.describeImage', 'Image descriptions', 'ai', 'D', 'availability describeImage', '', true, 'N N N N no'],
  ['ai.translate', 'Translation', 'ai', 'D', 'availability translate', '', false, 'N N N no no'],
  ['ai.detectLanguage', 'Language detection', 'ai', 'D', 'availability detectLanguage', '', false, 'N N N no no'],
  ['ai.ocr', 'Text in images', 'ai', 'D', 'availability ocr', '', false, 'N N N N no'],
  ['ai.transcribe', 'Transcription', 'ai', 'D', 'availability transcribe', 'microphone speech', true, 'N N N N no'],
];

function words(text: string): readonly string[] {
  return Object.freeze(text.split(' ').filter(Boolean));
}

function support(column: string): PlatformSupport {
  if (column === 'no' || column === 'later') return Object.freeze({ mode: column });
  const mode = column.startsWith('W') ? 'web' : 'native';
  return Object.freeze({ mode, since: column.length > 1 ? column.slice(1) : '1.0.0' });
}

function capability([id, label, group, tier, methods, permissions, sensitive, columns]: Row): Capability {
  const cells = columns.split(' ');
  const platforms = Object.fromEntries(PLATFORMS.map((name, index) => [name, support(cells[index]!)]));
  return Object.freeze({
    id,
    label,
    group,
    tier,
    declarable: tier !== 'C',
    methods: words(methods),
    permissions: words(permissions),
    sensitive,
    version: 1,
    platforms: Object.freeze(platforms) as Record<Platform, PlatformSupport>,
  });
}

// Marked pure so that a bundle which never looks a capability up (the boot script, the app's
// first bundle) neither carries the table nor builds it at start.
export const CAPABILITIES: readonly Capability[] = /* @__PURE__ */ Object.freeze(/* @__PURE__ */ ROWS.map(capability));

const BY_ID: ReadonlyMap<string, Capability> = /* @__PURE__ */ new Map(
  /* @__PURE__ */ CAPABILITIES.map((entry) => [entry.id, entry]),
);

// The record whose id is exactly `id` (case-sensitive, no trimming).
export function findCapability(id: string): Capability | undefined {
  return BY_ID.get(id);
}

export const DEVICE_ENTRY_PREFIX = 'device:';

// What an app may declare: "device:" followed by each declarable id, in the registry's order.
export function declarableDeviceEntries(): string[] {
  return CAPABILITIES.filter((entry) => entry.declarable).map((entry) => DEVICE_ENTRY_PREFIX + entry.id);
}

// A line for people: how one platform provides the capability.
export function platformNote(entry: Capability, platform: Platform): string {
  const { mode, since } = entry.platforms[platform];
  switch (mode) {
    case 'web':
      return `through the web view from shell ${since}`;
    case 'native':
      return `from shell ${since}`;
    case 'later':
      return 'not yet on this platform';
    case 'no':
      return 'not on this platform';
  }
}
