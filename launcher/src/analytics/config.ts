// The product-analytics service the launcher reports to. Its project key comes with the build
// record (boot/buildRecord.ts): a build without one runs no analytics at all, and then never
// touches the shell's crash and usage records.

export const ANALYTICS_ORIGIN = `https://${__CORVELLA_ANALYTICS_HOST__}`;
// The analytics service's single-event intake.
export const EVENT_INTAKE_URL = `${ANALYTICS_ORIGIN}/i/v0/e/`;

// Catalogue apps whose use is nobody's business but the user's (health, intimacy, faith, money,
// help lines): their foreground time is confirmed to the shell but never sent.
export const PRIVATE_APPS: ReadonlySet<string> = new Set([
  'period-tracker',
  'cycle-diary',
  'fertility-calendar',
  'pregnancy-week',
  'mood-journal',
  'therapy-notes',
  'sober-days',
  'quit-smoking',
  'medication-reminder',
  'blood-pressure-log',
  'glucose-diary',
  'symptom-checker',
  'sleep-diary',
  'weight-log',
  'prayer-times',
  'daily-verse',
  'budget-planner',
  'debt-payoff',
  'crisis-line',
  'dating-coach',
]);
