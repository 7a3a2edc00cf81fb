// What the services keep per person: pins, their own apps and their apps' reminder schedules.
// Everyone starts from the fixture's defaults; the demo seed fills one person's account.

const SLUG = /^(?!xn--)[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/;
export const MAX_PINS = 100;
const MAX_RECOMMENDED = 12;

export function isSlug(text) {
  return typeof text === 'string' && SLUG.test(text);
}

const clone = (value) => JSON.parse(JSON.stringify(value));

// A reminder an app offers, made into the schedule object the service keeps for a person.
export function scheduleFromTemplate(template, tz) {
  return {
    id: template.id,
    active: true,
    held: false,
    tz,
    payload: { title: template.title, body: template.body ?? '', path: template.path ?? '/',
      locale: 'en' },
    rule: clone(template.rule),
  };
}

// "YYYY-MM-DDTHH:MM" of an instant in a time zone.
export function localMinute(ms, tz) {
  const parts = Object.fromEntries(new Intl.DateTimeFormat('en-GB', {
    timeZone: tz, year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit',
    minute: '2-digit', hourCycle: 'h23',
  }).formatToParts(new Date(ms)).map((p) => [p.type, p.value]));
  return `${parts.year}-${parts.month}-${parts.day}T${parts.hour}:${parts.minute}`;
}

// A one-off reminder that many minutes from now (to the minute), in zone tz.
export function soonSchedule(minutes, tz, title = 'A reminder you set a moment ago') {
  return scheduleFromTemplate({ id: `soon-${Date.now()}`, title,
    body: `Set ${minutes} minute(s) before.`, path: '/reminded',
    rule: { kind: 'once', at: localMinute(Date.now() + minutes * 60000, tz) } }, tz);
}

export function isTimeZone(tz) {
  try {
    new Intl.DateTimeFormat('en', { timeZone: tz });
    return typeof tz === 'string';
  } catch {
    return false;
  }
}

export class People {
  constructor(fixture) {
    this.fixture = fixture;
    this.reset();
  }

  reset() {
    this.byUser = new Map();
  }

  of(userId) {
    let person = this.byUser.get(userId);
    if (!person) {
      person = {
        pins: this.fixture.pins.map((slug) => ({ slug, pinnedAt: 0 })),
        apps: clone(this.fixture.user_apps),
        schedules: clone(this.fixture.schedules),
      };
      this.byUser.set(userId, person);
    }
    return person;
  }

  forget(userId) {
    this.byUser.set(userId, { pins: [], apps: [], schedules: [] });
  }

  // Replaces the pins; answers an error text for a list that is not slugs.
  setPins(userId, slugs) {
    if (!Array.isArray(slugs) || !slugs.every(isSlug)) return 'pins must be a list of slugs';
    const person = this.of(userId);
    const before = new Map(person.pins.map((p) => [p.slug, p.pinnedAt]));
    const now = Date.now();
    person.pins = [...new Set(slugs)].slice(0, MAX_PINS)
      .map((slug) => ({ slug, pinnedAt: before.get(slug) ?? now }));
    return null;
  }

  recommendations(userId) {
    const pinned = new Set(this.of(userId).pins.map((p) => p.slug));
    const reason = this.fixture.recommendation_reasons?.featured;
    return this.fixture.apps
      .filter((a) => (a.tags ?? []).includes('featured') && !pinned.has(a.slug))
      .slice(0, MAX_RECOMMENDED)
      .map((a) => (reason ? { slug: a.slug, reason } : { slug: a.slug }));
  }

  // Adds or replaces (by id) one schedule of one app.
  putSchedule(userId, app, schedule) {
    const person = this.of(userId);
    let item = person.schedules.find((s) => s.app === app);
    if (!item) {
      item = { app, schedules: [] };
      person.schedules.push(item);
    }
    item.schedules = item.schedules.filter((s) => s?.id !== schedule.id);
    item.schedules.push(schedule);
  }

  setSchedules(userId, apps) {
    this.of(userId).schedules = clone(apps);
  }

  setApps(userId, apps) {
    this.of(userId).apps = clone(apps);
  }

  // The person's own apps as the API answers them.
  appsAnswer(userId) {
    const domain = this.fixture.apps_domain;
    return this.of(userId).apps.map((a) => ({
      updatedAt: 0,
      url: `https://${a.slug}.${domain}/`,
      icon: `https://${a.slug}.${domain}/icon-192.png`,
      ...a,
    }));
  }

  // soonMinutes: also a one-off reminder of the first demo app that many minutes from now.
  seedDemo(userId, tz, soonMinutes = 0) {
    const demo = this.fixture.demo;
    this.setApps(userId, demo.user_apps);
    this.setPins(userId, demo.pins);
    for (const slug of demo.reminders) {
      const app = this.fixture.apps.find((a) => a.slug === slug);
      for (const template of app?.reminders ?? []) {
        this.putSchedule(userId, slug, scheduleFromTemplate(template, tz));
      }
    }
    if (soonMinutes > 0) this.putSchedule(userId, demo.reminders[0], soonSchedule(soonMinutes, tz));
  }
}
