// @vitest-environment jsdom
import { act, cleanup } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import en from '../i18n/locales/en';
import { json } from '../loops/testKit';
import { systemTimers, type TimerHandle } from '../loops/timers';
import { LOADED_SHOWN_MS } from './FailureNotice';
import { PANEL_ID, REFRESH_EVENT } from './LauncherShell';
import { catalogText, ENTRIES, fakeWorld, renderLauncher } from './testSupport';

// The rules of the screens' notices about their lists, checked after every step of random orders
// of events against a small model: which reads of each list are on their way, what each list's
// latest answer was, and what the latest "Try again" waits for and came to.
//
// 1. Truth: a notice says a list failed only while that list's latest answer failed (the pins,
//    once known in this run, stay known), and says so of every list of its own that has.
// 2. Steadiness: without an answer the failure on screen stays as it is, not even for a moment
//    gone or another.
// 3. Focus: never on the page's body; a focus inside the notice stays inside while a notice is on
//    screen ("Loaded." takes it from the failure it replaces), and goes to the screen with it.
// 4. "Loaded.": for the latest press on this screen whose reads of the notice's lists all loaded,
//    until it has been said, the person moves on or presses again, or a read of those lists that
//    the press did not start answers (also before the outcome: what the press found is old news).
// 5. "Tried again, without success.": likewise, for a press whose reads did not all load.
// And "Trying again…" while the press's reads run; a press joins the reads on their way.
//
// A failing run prints its seed and its shrunk steps; NOTICE_MODEL_SEED and NOTICE_MODEL_RUNS run
// other orders.

const SEED = Number(process.env.NOTICE_MODEL_SEED ?? 20_261_215);
const RUNS = Number(process.env.NOTICE_MODEL_RUNS ?? 100);
const MAX_STEPS = 60;

type List = 'catalog' | 'pins' | 'userApps';
type Answer = 'loaded' | 'failed';
type TabName = 'Home' | 'Apps' | 'You';

const LISTS: readonly List[] = ['catalog', 'pins', 'userApps'];
const TABS: readonly TabName[] = ['Home', 'Apps', 'You'];
// The lists each screen's notice speaks for ("You" holds My apps in a narrow window).
const OWN: Record<TabName, readonly List[]> = { Home: LISTS, Apps: ['catalog'], You: ['userApps'] };
const PATHS: Record<List, string> = { catalog: '/v1/catalog', pins: '/v1/me/pins', userApps: '/v1/me/apps' };
const LOADED_ANSWER: Record<List, () => unknown> = {
  catalog: () => catalogText(ENTRIES),
  pins: () => ({ pins: [{ slug: 'notes', pinnedAt: 1 }] }),
  userApps: () => ({
    apps: [{ slug: 'u-timer', name: 'Timer', category: 'app', status: 'live', shell: { device: [] } }],
  }),
};

const TRY = en.common.retry;
const TRYING = en.common.retrying;

// What a notice's text says failed: at least `lower`, at most `upper`. One line about the whole
// service names the catalogue and, by its test hook, one of the person's lists.
function claims(text: string, testId: string | null): { lower: List[]; upper: List[] } {
  const startsWith = (template: string) => text.startsWith(template.split('{{')[0]!);
  const only = (lists: List[]) => ({ lower: lists, upper: lists });
  if ([en.catalog.failed, en.catalog.offlineFrom, en.catalog.offlineOlder].some(startsWith)) return only(['catalog']);
  if (text === en.home.pinsFailed) return only(['pins']);
  if (text === en.build.failed || text === en.build.failedCached) return only(['userApps']);
  if (text === en.home.listsFailed) return only(['pins', 'userApps']);
  if ([en.reach.from, en.reach.older, en.reach.none].some(startsWith)) {
    return { lower: ['catalog', testId === 'pins-failed' ? 'pins' : 'userApps'], upper: [...LISTS] };
  }
  throw new Error(`a notice no rule knows: ${text}`);
}

// ---- The model ----

interface ListModel {
  // Reads on their way, oldest first (the pins' are asked one after another).
  queue: number[];
  latest: Answer | null;
  everLoaded: boolean;
  answered: number;
}

interface PressModel {
  // The last read of each of the notice's lists that is the press's own or older than the press.
  ownUpTo: Map<List, number>;
  // The read of each of the notice's lists whose answer tells the press whether the list loaded.
  waits: Map<List, number>;
  // A read of those lists that the press did not start has answered.
  overtaken: boolean;
  // Whether each list it waits for has loaded, once its read answered.
  results: Map<List, boolean>;
  outcome: Answer | null;
  outcomeAt: number;
}

interface Model {
  lists: Record<List, ListModel>;
  nextRead: number;
  tab: TabName;
  press: PressModel | null;
  // The pins' own retry after a failure.
  retryPending: boolean;
}

function failed(model: Model, list: List): boolean {
  const state = model.lists[list];
  return state.latest === 'failed' && !(list === 'pins' && state.everLoaded);
}

function startRead(model: Model, list: List): number {
  const read = model.nextRead++;
  model.lists[list].queue.push(read);
  if (list === 'pins') model.retryPending = false;
  return read;
}

// A read on its way is joined (the last, for the pins), a failed list is read again.
function readOrJoin(model: Model, list: List): number | null {
  const { queue } = model.lists[list];
  if (queue.length > 0) return queue[queue.length - 1]!;
  return failed(model, list) ? startRead(model, list) : null;
}

function startModel(): Model {
  const list = (): ListModel => ({ queue: [], latest: null, everLoaded: false, answered: 0 });
  const model: Model = {
    lists: { catalog: list(), pins: list(), userApps: list() },
    nextRead: 1,
    tab: 'Home',
    press: null,
    retryPending: false,
  };
  LISTS.forEach((name) => startRead(model, name));
  return model;
}

function answerInModel(model: Model, list: List, answer: Answer, now: number): void {
  const state = model.lists[list];
  const read = state.queue.shift()!;
  state.latest = answer;
  state.everLoaded ||= answer === 'loaded';
  state.answered += 1;
  if (list === 'pins' && state.queue.length === 0 && failed(model, 'pins')) model.retryPending = true;
  const press = model.press;
  if (!press || !OWN[model.tab].includes(list)) return;
  if (read > press.ownUpTo.get(list)!) press.overtaken = true;
  if (press.waits.get(list) !== read) return;
  press.results.set(list, !failed(model, list));
  if (press.results.size === press.waits.size) settlePress(press, now);
}

function settlePress(press: PressModel, now: number): void {
  press.outcome = [...press.results.values()].every(Boolean) ? 'loaded' : 'failed';
  press.outcomeAt = now;
}

// ---- The launcher, its service and its clock ----

// The service behind the three lists: each read waits until a step answers it.
class HeldService {
  readonly asked: Record<List, number> = { catalog: 0, pins: 0, userApps: 0 };
  readonly held: Record<List, Array<(answer: Answer) => void>> = { catalog: [], pins: [], userApps: [] };

  constructor(world: ReturnType<typeof fakeWorld>) {
    for (const list of LISTS) {
      world.api.set(PATHS[list], async (method) => {
        if (method !== 'GET') throw new Error(`${method} ${PATHS[list]}: no step asks for it`);
        this.asked[list] += 1;
        const answer = await new Promise<Answer>((done) => this.held[list].push(done));
        return answer === 'failed' ? json({ error: 'unavailable' }, 503) : LOADED_ANSWER[list]();
      });
    }
  }

  answer(list: List, answer: Answer): void {
    this.held[list].shift()!(answer);
  }
}

// The pins' retry timer, fired by a step instead of the clock.
class RetryTimers {
  private readonly pending = new Map<number, () => void>();
  private count = 0;
  private readonly spies = [
    vi.spyOn(systemTimers, 'setTimeout').mockImplementation((run) => {
      this.count += 1;
      this.pending.set(this.count, run);
      return this.count as unknown as TimerHandle;
    }),
    vi.spyOn(systemTimers, 'clearTimeout').mockImplementation((handle) => {
      this.pending.delete(handle as unknown as number);
    }),
  ];

  get size(): number {
    return this.pending.size;
  }

  fire(): void {
    const [handle, run] = [...this.pending][0]!;
    this.pending.delete(handle);
    run();
  }

  restore(): void {
    this.spies.forEach((spy) => spy.mockRestore());
  }
}

// What the screen shows of its notice, and where the focus is.
interface Seen {
  notices: number;
  notice: 'failure' | 'trying' | 'loaded' | null;
  text: string | null;
  testId: string | null;
  tried: boolean;
  button: string | null;
  focus: 'notice' | 'panel' | 'body' | 'elsewhere';
}

function look(): Seen {
  const panel = document.getElementById(PANEL_ID)!;
  const boxes = panel.querySelectorAll<HTMLElement>('.notice');
  const notices = boxes.length;
  const box = boxes[0] ?? null;
  const active = document.activeElement;
  const focus: Seen['focus'] = box?.contains(active)
    ? 'notice'
    : active === panel
      ? 'panel'
      : !active || active === document.body
        ? 'body'
        : 'elsewhere';
  const none = { notices, text: null, testId: null, tried: false, button: null, focus };
  if (!box) return { ...none, notice: null };
  if (box.dataset.testid === 'lists-loaded') return { ...none, notice: 'loaded' };
  const line = box.querySelector('p')?.textContent ?? null;
  const tried = box.querySelector('[data-testid=retry-failed]')?.textContent ?? null;
  const text = line !== null && tried !== null ? line.slice(0, line.length - tried.length) : line;
  return {
    notices,
    notice: line !== null ? 'failure' : 'trying',
    text,
    testId: box.dataset.testid ?? null,
    tried: tried !== null,
    button: box.querySelector('button')?.textContent ?? null,
    focus,
  };
}

interface Real {
  service: HeldService;
  timers: RetryTimers;
  user: UserEvent;
  // Every state the page passed through during the step, as the person might have seen it.
  during: Seen[];
  stopWatching(): void;
}

// Lets the launcher run until nothing changes any more: the reads the step started have reached
// the service, the answers it gave have been shown.
async function settle(real: Real): Promise<void> {
  const { asked } = real.service;
  const key = () => [JSON.stringify(asked), real.timers.size, real.during.length, document.activeElement?.outerHTML].join();
  let quiet = 0;
  let last = '';
  for (let turn = 0; turn < 200 && quiet < 3; turn += 1) {
    await act(() => new Promise<void>((done) => setImmediate(done)));
    const now = key();
    quiet = now === last ? quiet + 1 : 0;
    last = now;
  }
}

async function startLauncher(): Promise<Real> {
  window.localStorage.clear();
  const world = fakeWorld();
  const service = new HeldService(world);
  const timers = new RetryTimers();
  renderLauncher(world);
  const during: Seen[] = [];
  const observer = new MutationObserver(() => during.push(look()));
  observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  const real: Real = {
    service,
    timers,
    user: userEvent.setup({ delay: null }),
    during,
    stopWatching: () => observer.disconnect(),
  };
  await settle(real);
  // The person is at the tab row.
  document.querySelector<HTMLElement>('[role=tab][aria-selected=true]')!.focus();
  return real;
}

async function stopLauncher(real: Real): Promise<void> {
  real.stopWatching();
  real.timers.restore();
  cleanup();
  // Reads still held answer into an unmounted launcher.
  for (const list of LISTS) while (real.service.held[list].length > 0) real.service.answer(list, 'failed');
  await act(() => new Promise<void>((done) => setTimeout(done, 0)));
}

// ---- The rules ----

interface StepKind {
  answers: boolean;
  switches: boolean;
}

function checkRules(model: Model, real: Real, before: Seen, step: StepKind): void {
  const seen = look();
  for (const moment of [...real.during, seen]) expect(moment.notices, 'notices on the screen').toBeLessThanOrEqual(1);
  const own = OWN[model.tab];
  const failedOwn = own.filter((list) => failed(model, list));

  // 1. Truth.
  if (seen.text === null) {
    expect(failedOwn, 'failed lists without a failure on screen').toEqual([]);
  } else {
    const { lower, upper } = claims(seen.text, seen.testId);
    for (const list of lower) expect(failedOwn, `"${seen.text}" while ${list} has not failed`).toContain(list);
    for (const list of failedOwn) expect(upper, `"${seen.text}" leaves out ${list}`).toContain(list);
  }

  // 2. Steadiness: only an answer changes the failure (a move to another screen shows another).
  if (!step.answers && !step.switches) {
    for (const moment of [...real.during, seen]) {
      expect(moment.text, 'the failure changed without an answer').toBe(before.text);
    }
  }

  // 3. Focus.
  for (const moment of [...real.during, seen]) expect(moment.focus, 'the focus on the page’s body').not.toBe('body');
  if (before.focus === 'notice' && !step.switches) {
    expect(seen.focus, 'where the focus went from the notice').toBe(seen.notice ? 'notice' : 'panel');
  }

  // 4, 5 and the press under way.
  const press = model.press;
  const told = press !== null && !press.overtaken ? press.outcome : null;
  // The outcome's time is taken before the launcher has it, and so before "Loaded." is shown.
  if (told === 'loaded' && performance.now() - press!.outcomeAt >= LOADED_SHOWN_MS && seen.notice !== 'loaded') {
    // Said for its time, and gone.
    model.press = null;
  } else {
    expect(seen.notice === 'loaded', '"Loaded." shown').toBe(told === 'loaded');
  }
  expect(seen.tried, '"Tried again, without success." shown').toBe(told === 'failed');
  const trying = press !== null && press.outcome === null;
  expect(seen.button === TRYING, '"Trying again…" shown').toBe(trying);
  if (seen.notice === 'failure') expect(seen.button).toBe(trying ? TRYING : TRY);

  // Each read reaches the service once; a press or a return of the network joins those on their way.
  for (const list of LISTS) {
    const { queue, answered } = model.lists[list];
    expect(real.service.held[list].length, `${list}: reads held at the service`).toBe(queue.length > 0 ? 1 : 0);
    expect(real.service.asked[list], `${list}: reads asked of the service`).toBe(answered + (queue.length > 0 ? 1 : 0));
  }
  expect(real.timers.size, 'the pins’ retry waiting').toBe(model.retryPending ? 1 : 0);
}

// ---- The steps ----

abstract class Step implements fc.AsyncCommand<Model, Real> {
  protected readonly kind: StepKind = { answers: false, switches: false };
  abstract check(model: Readonly<Model>): boolean;
  abstract toString(): string;
  protected abstract act(model: Model, real: Real, now: number): Promise<void>;

  // The page as it is just before the person's or the network's move.
  protected before(): Seen {
    return look();
  }

  async run(model: Model, real: Real): Promise<void> {
    const now = performance.now();
    const before = this.before();
    real.during.length = 0;
    await this.act(model, real, now);
    await settle(real);
    checkRules(model, real, before, this.kind);
  }
}

class AnswerStep extends Step {
  protected override readonly kind = { answers: true, switches: false };
  constructor(
    private readonly list: List,
    private readonly answer: Answer,
  ) {
    super();
  }
  check = (model: Readonly<Model>) => model.lists[this.list].queue.length > 0;
  toString = () => `${this.list} ${this.answer}`;
  protected async act(model: Model, real: Real, now: number) {
    answerInModel(model, this.list, this.answer, now);
    await act(async () => real.service.answer(this.list, this.answer));
  }
}

class PressStep extends Step {
  private pressed: HTMLElement | null = null;
  check = (model: Readonly<Model>) =>
    OWN[model.tab].some((list) => failed(model as Model, list)) && !(model.press && model.press.outcome === null);
  toString = () => 'press Try again';
  protected override before(): Seen {
    const button = [...document.querySelectorAll<HTMLElement>(`#${PANEL_ID} .notice button`)].find(
      (candidate) => candidate.textContent === TRY,
    );
    expect(button, '"Try again" on screen').toBeDefined();
    this.pressed = button!;
    this.pressed.focus();
    return look();
  }
  protected async act(model: Model, real: Real, now: number) {
    const waits = new Map<List, number>();
    const ownUpTo = new Map<List, number>();
    for (const list of LISTS) {
      const read = readOrJoin(model, list);
      if (!OWN[model.tab].includes(list)) continue;
      if (read !== null) waits.set(list, read);
      ownUpTo.set(list, model.nextRead - 1);
    }
    const press: PressModel = { ownUpTo, waits, overtaken: false, results: new Map(), outcome: null, outcomeAt: 0 };
    if (waits.size === 0) settlePress(press, now);
    model.press = press;
    expect(document.activeElement).toBe(this.pressed);
    await real.user.keyboard('{Enter}');
  }
}

// Something other than the person asks for lists: the network's return, the window's focus, the
// pull to refresh, the pins' own retry.
class EventStep extends Step {
  constructor(
    private readonly event: 'online' | 'focus' | 'refresh' | 'retry',
    private readonly inModel: (model: Model) => void,
  ) {
    super();
  }
  check = (model: Readonly<Model>) => this.event !== 'retry' || model.retryPending;
  toString = () => this.event;
  protected async act(model: Model, real: Real) {
    this.inModel(model);
    await act(async () => {
      if (this.event === 'retry') real.timers.fire();
      else window.dispatchEvent(new Event(this.event === 'refresh' ? REFRESH_EVENT : this.event));
    });
  }
}

class SwitchStep extends Step {
  protected override readonly kind = { answers: false, switches: true };
  constructor(private readonly tab: TabName) {
    super();
  }
  check = (model: Readonly<Model>) => model.tab !== this.tab;
  toString = () => `to ${this.tab}`;
  protected async act(model: Model, real: Real) {
    model.tab = this.tab;
    model.press = null;
    const tab = [...document.querySelectorAll<HTMLElement>('[role=tab]')].find((node) => node.textContent === this.tab);
    await real.user.click(tab!);
  }
}

const answerArb = fc
  .tuple(fc.constantFrom(...LISTS), fc.constantFrom<Answer>('loaded', 'failed'))
  .map(([list, answer]) => new AnswerStep(list, answer));
const eventArb = fc.constantFrom(
  () => new EventStep('online', (model) => LISTS.forEach((list) => readOrJoin(model, list))),
  () => new EventStep('focus', (model) => void readOrJoin(model, 'pins')),
  () =>
    new EventStep('refresh', (model) => {
      if (model.lists.catalog.queue.length === 0) startRead(model, 'catalog');
      startRead(model, 'pins');
    }),
  () => new EventStep('retry', (model) => void startRead(model, 'pins')),
);
// Answers and presses are what the rules are about; the other events start or join reads.
const steps = [
  fc.oneof(
    { weight: 6, arbitrary: answerArb },
    { weight: 3, arbitrary: fc.constant(null).map(() => new PressStep()) },
    { weight: 2, arbitrary: eventArb.map((make) => make()) },
    { weight: 2, arbitrary: fc.constantFrom(...TABS).map((tab) => new SwitchStep(tab)) },
  ),
];

describe('the notices about the lists, in any order of events', () => {
  it('keep their rules after every step', { timeout: 300_000 }, async () => {
    await fc.assert(
      fc.asyncProperty(fc.commands(steps, { maxCommands: MAX_STEPS, size: 'max' }), async (commands) => {
        const real = await startLauncher();
        try {
          const model = startModel();
          checkRules(model, real, look(), { answers: true, switches: false });
          await fc.asyncModelRun(() => ({ model, real }), commands);
        } finally {
          await stopLauncher(real);
        }
      }),
      { seed: SEED, numRuns: RUNS },
    );
  });
});
