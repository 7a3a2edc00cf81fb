// The launcher's interface words in English, the language every other one is checked against.
// A key added here must be written in every other bundle too, and a text whose meaning changes
// rewritten there (see ../README.md); the catalogue test fails until every bundle has every key.

const en = {
  brand: 'Corvella',
  common: {
    loading: 'Loading…',
    cancel: 'Cancel',
    close: 'Close',
    retry: 'Try again',
    retrying: 'Trying again…',
    retryFailed: 'Tried again, without success.',
    loaded: 'Loaded.',
    open: 'Open',
    save: 'Save',
    remove: 'Remove',
    on: 'On',
    off: 'Off',
    skipToContent: 'Skip to content',
  },
  signIn: {
    prompt: 'Sign in to see your apps.',
    button: 'Sign in',
    browserOpens: 'Your web browser opens to finish signing in.',
    otherWays: 'Other ways to sign in',
    or: 'or',
    waiting: 'Waiting for the browser…',
    waitingHint: 'Finish signing in in your browser. Corvella picks it up from there.',
    finishing: 'Signing you in…',
    lateNotice:
      'Still signing in in your browser? Corvella signs you in as soon as you finish there.',
    stateMismatch:
      'That sign-in answer did not match the sign-in started here, so it was ignored. Please sign in again.',
    noSignIn: 'That sign-in has expired. Please sign in again.',
    cancelled: 'Sign-in was cancelled in the browser.',
    browserFailed: 'The browser could not finish signing you in. Please try again.',
    refused: 'Corvella could not complete the sign-in. Please try again.',
    malformed: 'The answer from the browser could not be read. Please sign in again.',
    shellOnly: 'Sign-in works only in the Corvella app.',
    offline: 'Corvella could not reach the account service. Check your connection and try again.',
    generic: 'Something went wrong while signing in. Please try again.',
    browserNotOpened: 'Your browser could not be opened: {{detail}}',
  },
  tabs: {
    label: 'Sections',
    home: 'Home',
    apps: 'Apps',
    games: 'Games',
    tools: 'Tools',
    search: 'Search',
    build: 'My apps',
    settings: 'You',
  },
  catalog: {
    loading: 'Loading the catalogue…',
    empty: 'Nothing here yet.',
    failed: 'The catalogue could not be loaded.',
    shellUnknown: 'the shell did not say what it is',
    offlineFrom: 'Showing the catalogue as of {{age}}; it could not be refreshed just now.',
    offlineOlder: 'Showing an earlier copy of the catalogue; it could not be refreshed just now.',
    pin: 'Pin {{name}}',
    unpin: 'Unpin {{name}}',
    pinWaits: 'Pinning is possible once your pinned apps have loaded.',
    pinToMenu: 'Add {{name}} to the menu',
    pinToDesktop: 'Add {{name}} to the desktop',
    pinnedToMenu: '{{name}} is in the menu now.',
    pinnedToDesktop: '{{name}} is on the desktop now.',
    notPlaced: '{{name}} could not be added.',
    openFailed: '{{name}} could not be opened: {{detail}}',
    actions: 'More for {{name}}',
  },
  home: {
    title: 'Home',
    pinned: 'Pinned',
    noPins: 'The apps you pin and use will appear here.',
    pinsLoading: 'Loading your pinned apps…',
    pinsLater: 'Your pinned apps will show here once they have loaded.',
    pinsFailed: 'Your pinned apps could not be loaded. Pinning waits until they are.',
    listsFailed: 'Your pinned apps and your own apps could not be loaded.',
    pinSaveFailed: 'Your pins could not be saved and are as they were. Try again in a moment.',
    recommended: 'For you',
    greeting: 'Hello, {{name}}',
    greetingPlain: 'Hello',
  },
  search: {
    label: 'Search the catalogue',
    placeholder: 'Search apps, games and tools',
    hint: 'Press Ctrl+K or / to search from anywhere.',
    none: 'Nothing matches “{{query}}”.',
    results_one: '{{count, number}} result',
    results_other: '{{count, number}} results',
  },
  build: {
    title: 'My apps',
    intro: 'The apps you made yourself.',
    empty: 'You have not made any apps yet.',
    builder: 'Open the app builder',
    failed: 'Your apps could not be loaded.',
    failedCached: 'Your apps could not be refreshed; this is the list from last time.',
    state: {
      live: 'Live',
      liveWeb: 'Live on the web; it cannot open in Corvella yet.',
      draft: 'Draft, not live yet',
      building: 'Being built, not live yet',
    },
  },
  settings: {
    title: 'You',
    appearance: {
      title: 'Appearance',
      mode: 'Colour scheme',
      system: 'Follow the system',
      light: 'Light',
      dark: 'Dark',
      theme: 'Theme',
      quiet: 'Quiet',
      warm: 'Warm',
      expressive: 'Expressive',
      custom: 'Custom',
      accent: 'Accent colour',
      base: 'Based on',
    },
    notifications: {
      title: 'Notifications',
      label: 'Reminders and notifications from your apps',
      blocked: 'Notifications are turned off for Corvella in the system.',
    },
    startup: {
      title: 'Start at login',
      label: 'Start Corvella when you log in, in the background',
      unavailable: 'This setting is not available right now.',
      unsupported: 'not supported',
      unsupportedHint: 'This build of Corvella cannot start at login.',
      failed: 'Start at login could not be changed: {{detail}}',
      offerTitle: 'Get your reminders on time',
      offerBody:
        'Your apps have reminders. Start Corvella when you log in so they arrive even before you open it.',
      offerAccept: 'Start at login',
      offerDecline: 'Not now',
    },
    lock: {
      title: 'App lock',
      intro: 'Ask for a six-digit code before an app opens.',
      none: 'No app is locked.',
      app: 'App',
      choose: 'Choose an app',
      code: 'Six-digit code',
      add: 'Lock app',
      badCode: 'The code is six digits.',
      remove: 'Unlock {{name}}',
      locked: '{{name}} is locked',
      enterCode: 'Enter the code for {{name}}',
      wrongCode: 'That code is not right.',
      unlock: 'Open',
    },
    permissions: {
      title: 'App permissions',
      none: 'No app has asked for the camera, microphone or location yet.',
      allowed: 'Allowed',
      blocked: 'Blocked',
      ask: 'Ask next time',
      row: '{{capability}} for {{name}}',
      system: 'System access',
      request: 'Ask the system',
      granted: 'Allowed',
      denied: 'Not allowed',
      prompt: 'Not asked yet',
      capability: {
        camera: 'Camera',
        microphone: 'Microphone',
        location: 'Location',
        notification: 'Notifications',
      },
      failed: 'The permission could not be changed.',
    },
    profile: {
      title: 'Profile',
      manage: 'Manage your account',
      signedInAs: 'Signed in as',
      signedIn: 'Signed in',
    },
    signOut: 'Sign out',
    deleteAccount: {
      title: 'Delete account',
      intro: 'Deletes your account, your pins and the apps you made. This cannot be undone.',
      button: 'Delete my account',
      confirmTitle: 'Delete your account?',
      confirmBody:
        'Your account and everything in it is deleted, and this computer forgets it: app data, permissions and sign-ins.',
      confirm: 'Delete',
      working: 'Deleting…',
      failed: 'Your account could not be deleted: {{detail}}',
    },
    legal: {
      terms: 'Terms',
      privacy: 'Privacy',
    },
  },
  consent: {
    label: 'Analytics',
    question: 'Allow analytics to help us improve this app?',
    learnMore: 'Learn more',
    allow: 'Allow',
    decline: 'No thanks',
  },
  missed: {
    title: 'This link was not opened.',
    update: '{{name}} needs a newer version of Corvella.',
    phone: '{{name}} works on a phone. Open the link there.',
    computer: '{{name}} works on a computer, but not in this app yet.',
    browser: '{{name}} works in a web browser only.',
    unknown: 'The app this link points to is not in the catalogue.',
  },
  notHere: {
    badge: {
      update: 'Needs a newer Corvella',
      phone: 'Phone only',
      browser: 'Web browser only',
      computer: 'Not in Corvella yet',
    },
    open: {
      update: '{{name}} needs a newer version of Corvella.',
      phone: '{{name}} works on a phone, not on this computer.',
      browser: '{{name}} works in a web browser only.',
      computer: '{{name}} works on a computer, but not in Corvella yet.',
    },
  },
  // Home, when the service answered for none of its lists.
  reach: {
    from: 'Corvella cannot reach its service. Showing your apps as of {{age}}.',
    older: 'Corvella cannot reach its service. Showing an earlier copy of your apps.',
    none: 'Corvella cannot reach its service. Check your connection and try again.',
  },
  legal: {
    changed: 'Our terms of use and privacy policy changed on {{date}}.',
    read: 'Read the terms',
  },
} as const;

// A plural text is one key per form its language has ("results_one", "results_few", ...): the
// forms differ between languages, so the type leaves them open and the catalogue test checks them
// against Intl.PluralRules.
type PluralCategory = 'zero' | 'one' | 'two' | 'few' | 'many' | 'other';
type PluralKey = `${string}_${PluralCategory}`;

type Widen<T> = {
  -readonly [K in keyof T as K extends PluralKey ? never : K]: T[K] extends string
    ? string
    : Widen<T[K]>;
} & { [K in PluralKey]?: string };

// The shape every language must fill.
export type Messages = Widen<typeof en>;

export default en;
