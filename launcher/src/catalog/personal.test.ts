import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { advance, fakePage, json, memoryStorage } from '../loops/testKit';
import { PersonalSource, PINS_RETRY_FIRST_MS, PINS_RETRY_MOST_MS } from './personal';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// The account's pins with the maker: GET answers them only while the service is up, PUT replaces
// them; the recommendations answer none.
function service(pins: string[]) {
  const state = { pins: [...pins], up: false, gets: 0, puts: [] as string[][] };
  const request = vi.fn(async (method: string, url: string, body?: string) => {
    if (!url.endsWith('/v1/me/pins')) return json({ apps: [] });
    if (method === 'PUT') {
      state.pins = (JSON.parse(body ?? '{}') as { pins: string[] }).pins;
      state.puts.push(state.pins);
    } else {
      state.gets += 1;
      if (!state.up) return json({ error: 'unavailable' }, 503);
    }
    return json({ pins: state.pins.map((slug) => ({ slug })) });
  });
  return { state, request };
}

function source(pins: string[], cached: string[] = []) {
  const api = service(pins);
  const storage = memoryStorage({ 'corvella:home:pins:v1:usr_1': JSON.stringify(cached) });
  const personal = new PersonalSource({ request: api.request, storage, userId: 'usr_1' });
  const { page } = fakePage();
  return { api, personal, page };
}

describe('pins that failed to load', () => {
  it('are read again on their own, each pause longer, until they come', async () => {
    const { api, personal, page } = source(['weather', 'chess'], ['weather']);
    const stop = personal.watch(page);
    await personal.load();
    expect(personal.store.get().pinsStatus).toBe('failed');
    expect(api.state.gets).toBe(1);

    await advance(PINS_RETRY_FIRST_MS - 1);
    expect(api.state.gets).toBe(1);
    await advance(1);
    expect(api.state.gets).toBe(2);
    await advance(2 * PINS_RETRY_FIRST_MS - 1);
    expect(api.state.gets).toBe(2);
    await advance(1);
    expect(api.state.gets).toBe(3);
    // The pause grows to its most and stays there.
    await advance(60 * 60_000);
    const hourly = api.state.gets;
    await advance(PINS_RETRY_MOST_MS);
    expect(api.state.gets).toBe(hourly + 1);

    api.state.up = true;
    await advance(PINS_RETRY_MOST_MS);
    expect(personal.store.get()).toMatchObject({ pinsStatus: 'known', pins: ['weather', 'chess'] });
    const gets = api.state.gets;
    await advance(10 * PINS_RETRY_MOST_MS);
    expect(api.state.gets).toBe(gets);
    stop();
  });

  it.each(['focus', 'online'])('are read at once when the window gets %s', async (event) => {
    const { api, personal, page } = source(['weather']);
    const stop = personal.watch(page);
    await personal.load();
    api.state.up = true;
    page.emit(event);
    await advance(0);
    expect(api.state.gets).toBe(2);
    expect(personal.store.get().pinsStatus).toBe('known');
    // Known pins are not read again on every focus.
    page.emit(event);
    await advance(0);
    expect(api.state.gets).toBe(2);
    stop();
  });

  it('are never overwritten before they are known, and pinning adds to them after', async () => {
    const { api, personal, page } = source(['weather', 'chess', 'converter'], ['weather']);
    const stop = personal.watch(page);
    await personal.load();
    expect(personal.togglePin('notes')).toBe(false);
    await advance(PINS_RETRY_FIRST_MS);
    expect(api.state.puts).toEqual([]);

    api.state.up = true;
    await advance(2 * PINS_RETRY_FIRST_MS);
    expect(personal.togglePin('notes')).toBe(true);
    await advance(0);
    expect(api.state.puts).toEqual([['weather', 'chess', 'converter', 'notes']]);
    stop();
  });

  it('asked for again while a read is on its way, end with that read and ask for no other', async () => {
    const { api, personal, page } = source(['weather']);
    const stop = personal.watch(page);
    await personal.load();
    api.state.up = true;
    let answer!: () => void;
    const slow = new Promise<void>((resolve) => (answer = resolve));
    const request = api.request.getMockImplementation()!;
    api.request.mockImplementation(async (...args) => {
      await slow;
      return request(...args);
    });
    page.emit('focus');
    let ended = false;
    void personal.retryFailed().then(() => (ended = true));
    await advance(0);
    expect(ended).toBe(false);

    answer();
    await advance(0);
    expect(ended).toBe(true);
    expect(api.state.gets).toBe(2);
    expect(personal.store.get().pinsStatus).toBe('known');
    stop();
  });

  it('stop being read once the launcher no longer watches', async () => {
    const { api, personal, page } = source(['weather']);
    const stop = personal.watch(page);
    await personal.load();
    stop();
    page.emit('focus');
    await advance(PINS_RETRY_MOST_MS * 4);
    expect(api.state.gets).toBe(1);
  });
});
