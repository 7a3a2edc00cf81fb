import { describe, expect, it, vi } from 'vitest';
import { PRIVATE_APPS } from '../analytics/config';
import { uploadCrashRecords, uploadUsageRecords, type UploadTarget } from './recordUploads';
import { fakeShell } from './testKit';

const crash = (n: number) => ({
  id: `c${String(n).padStart(15, '0')}`,
  at: 1_800_000_000_000 + n,
  kind: 'panic',
  what: 'Panic',
  version: '0.3.4',
  process: 'main',
  app: 'launcher',
  count: 2,
  frames: [{ function: 'corvella::run', module: 'corvella', line: 12, offset: 255 }],
  fingerprint: 'panic|main|Panic||corvella::run',
});

function intake(statuses: Array<number | 'down'>) {
  const bodies: Array<Record<string, unknown>> = [];
  const fetch = vi.fn(async (_url: RequestInfo | URL, init?: RequestInit) => {
    bodies.push(JSON.parse(String(init?.body)));
    const status = statuses.shift() ?? 200;
    if (status === 'down') throw new TypeError('Load failed');
    return new Response('{"status":1}', { status });
  });
  const target: UploadTarget = {
    fetch,
    intakeUrl: 'https://analytics.corvella.app/i/v0/e/',
    key: 'phc_test',
    distinctId: 'visitor-0001',
    allowed: () => true,
  };
  return { fetch, bodies, target };
}

describe('the crash upload', () => {
  it('sends the first 20 records as fatal exceptions, confirming each one', async () => {
    const shell = fakeShell({ crash_records: () => Array.from({ length: 25 }, (_, n) => crash(n)) });
    const { bodies, target } = intake([]);
    await uploadCrashRecords(shell.call, target);
    expect(bodies).toHaveLength(20);
    expect(shell.calls('crash_done').map((c) => c.args)).toEqual(
      Array.from({ length: 20 }, (_, n) => ({ ids: [crash(n).id] })),
    );
    expect(bodies[0]).toMatchObject({
      api_key: 'phc_test',
      event: '$exception',
      distinct_id: 'visitor-0001',
      timestamp: new Date(crash(0).at).toISOString(),
      properties: {
        $exception_level: 'fatal',
        $exception_fingerprint: crash(0).fingerprint,
        $exception_list: [
          {
            type: 'Panic',
            value: 'Panic',
            stacktrace: {
              frames: [{ function: 'corvella::run', lineno: 12, instruction_addr: '0xff' }],
            },
          },
        ],
        crash_id: crash(0).id,
        app: 'launcher',
        version: '0.3.4',
        process: 'main',
        count: 2,
      },
    });
  });

  it.each<[string, Array<number | 'down'>, number]>([
    ['confirms a record the intake refuses as malformed or too large', [400, 413, 200], 3],
    ['stops at a server error, leaving the rest', [200, 503, 200], 1],
    ['stops when the intake cannot be reached', ['down'], 0],
  ])('%s', async (_name, statuses, confirmed) => {
    const shell = fakeShell({ crash_records: () => [crash(1), crash(2), crash(3)] });
    const { target } = intake(statuses);
    await uploadCrashRecords(shell.call, target);
    expect(shell.calls('crash_done')).toHaveLength(confirmed);
  });
});

describe('the usage upload', () => {
  it('sends app_time per record, skips private apps but confirms them, stops at a failure', async () => {
    const privateApp = [...PRIVATE_APPS][0]!;
    const shell = fakeShell({
      usage_records: () => [
        { id: 'u1', at: Date.UTC(2026, 11, 13, 10), app: 'notes', seconds: 600, visits: 1 },
        { id: 'u2', at: Date.UTC(2026, 11, 13, 11), app: privateApp, seconds: 60, visits: 2 },
        { id: 'u3', at: Date.UTC(2026, 11, 13, 12), seconds: 5, visits: 1 },
        { id: 'u4', at: Date.UTC(2026, 11, 13, 13), app: 'notes', seconds: 5, visits: 1 },
      ],
    });
    const { bodies, target } = intake([200, 200, 500]);
    await uploadUsageRecords(shell.call, target);
    expect(bodies.map((body) => body.properties)).toEqual([
      expect.objectContaining({ app: 'notes', seconds: 600, visits: 1, day: '2026-12-13', usage_id: 'u1' }),
      expect.objectContaining({ app: null, seconds: 5, usage_id: 'u3' }),
      expect.objectContaining({ usage_id: 'u4' }),
    ]);
    expect(bodies.every((body) => body.event === 'app_time')).toBe(true);
    expect(shell.calls('usage_done').map((c) => c.args.ids)).toEqual([['u1'], ['u2'], ['u3']]);
  });
});
