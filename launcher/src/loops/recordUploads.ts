import { PRIVATE_APPS } from '../analytics/config';
import type { FetchFunction, HostCall } from '../shell/fetch';

// Crash and usage records are kept by the shell; the launcher sends them to the analytics service
// itself and confirms each one, so that a record is never lost and never sent twice.

export const MAX_CRASH_UPLOADS = 20;

export interface UploadTarget {
  fetch: FetchFunction;
  intakeUrl: string;
  key: string;
  distinctId: string;
  // Asked before each record: consent may be withdrawn while an upload runs.
  allowed(): boolean;
}

// "done": accepted, or refused for good (malformed, too large): the shell may forget the record.
// "stop": anything else; the record stays for a later upload.
type Delivery = 'done' | 'stop';

async function deliver(
  target: UploadTarget,
  event: string,
  properties: Record<string, unknown>,
  at: unknown,
): Promise<Delivery> {
  const body: Record<string, unknown> = {
    api_key: target.key,
    event,
    distinct_id: target.distinctId,
    properties: { ...properties, distinct_id: target.distinctId, token: target.key },
  };
  if (typeof at === 'number' && Number.isFinite(at)) body.timestamp = new Date(at).toISOString();
  try {
    const response = await target.fetch(target.intakeUrl, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
    return response.ok || response.status === 400 || response.status === 413 ? 'done' : 'stop';
  } catch {
    return 'stop';
  }
}

type Json = Record<string, unknown>;

function records(answer: unknown): Json[] {
  return Array.isArray(answer)
    ? answer.filter((item): item is Json => typeof item === 'object' && item !== null)
    : [];
}

function crashFrames(frames: unknown): Json[] {
  return records(frames).map((frame) => ({
    function: frame.function,
    module: frame.module,
    lineno: frame.line,
    instruction_addr: typeof frame.offset === 'number' ? `0x${frame.offset.toString(16)}` : undefined,
    platform: 'native',
  }));
}

export function crashEvent(record: Json): Json {
  const what = typeof record.what === 'string' ? record.what : String(record.kind ?? 'crash');
  return {
    $exception_level: 'fatal',
    $exception_list: [
      {
        type: what,
        value: what,
        mechanism: { handled: false, type: record.process },
        stacktrace: { type: 'raw', frames: crashFrames(record.frames) },
      },
    ],
    $exception_fingerprint: record.fingerprint,
    crash_id: record.id,
    kind: record.kind,
    app: record.app,
    version: record.version,
    os: record.os,
    process: record.process,
    foreground: record.foreground,
    count: record.count,
  };
}

// The UTC day of a record, as YYYY-MM-DD.
function utcDay(at: unknown): string | undefined {
  return typeof at === 'number' && Number.isFinite(at)
    ? new Date(at).toISOString().slice(0, 10)
    : undefined;
}

// One pass over the crash log: the first records, one at a time, stopping at the first failure.
export async function uploadCrashRecords(call: HostCall, target: UploadTarget): Promise<void> {
  const crashes = records(await call('crash_records')).slice(0, MAX_CRASH_UPLOADS);
  for (const record of crashes) {
    if (!target.allowed()) return;
    if (typeof record.id !== 'string') continue;
    if ((await deliver(target, '$exception', crashEvent(record), record.at)) === 'stop') return;
    await call('crash_done', { ids: [record.id] });
  }
}

export async function uploadUsageRecords(call: HostCall, target: UploadTarget): Promise<void> {
  for (const record of records(await call('usage_records'))) {
    if (!target.allowed()) return;
    if (typeof record.id !== 'string') continue;
    const app = typeof record.app === 'string' ? record.app : null;
    if (!(app && PRIVATE_APPS.has(app))) {
      const properties = {
        app,
        seconds: record.seconds,
        visits: record.visits,
        day: utcDay(record.at),
        usage_id: record.id,
      };
      if ((await deliver(target, 'app_time', properties, record.at)) === 'stop') return;
    }
    await call('usage_done', { ids: [record.id] });
  }
}
