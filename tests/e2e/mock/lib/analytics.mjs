// The analytics intake: decodes what a product-analytics client sends (plain JSON, gzip, base64,
// or a form field "data") into events and keeps them for tests to read.
import { gunzipSync } from 'node:zlib';

export const INTAKE_LIMIT = 1024 * 1024;
const KEPT_EVENTS = 5000;

export const CAPTURE_PATHS = new Set(['/i/v0/e/', '/e/', '/batch/', '/capture/', '/track/']);
export const FLAG_PATHS = new Set(['/flags/', '/decide/']);

// What the client's feature-flag and configuration calls get: nothing switched on.
export const FLAGS_ANSWER = {
  featureFlags: {},
  featureFlagPayloads: {},
  flags: {},
  errorsWhileComputingFlags: false,
  sessionRecording: false,
  autocapture_opt_out: true,
  capturePerformance: false,
  supportedCompression: ['gzip', 'gzip-js'],
};

function tooLarge() {
  return { ok: false, status: 413, error: 'the events are larger than the intake takes' };
}

function unreadable(why) {
  return { ok: false, status: 400, error: why };
}

function gunzipCapped(buf) {
  try {
    return gunzipSync(buf, { maxOutputLength: INTAKE_LIMIT + 1 });
  } catch {
    return null;
  }
}

// The body's text after undoing the transport encodings the client may have used.
function bodyText(body, query, header) {
  let buf = body;
  const compression = query.get('compression') || '';
  const gzipped = /gzip/i.test(header['content-encoding'] || '') || compression.startsWith('gzip');
  if (gzipped || (buf[0] === 0x1f && buf[1] === 0x8b)) {
    buf = gunzipCapped(buf);
    if (!buf) return unreadable('the gzip body does not decode');
    if (buf.length > INTAKE_LIMIT) return tooLarge();
  }
  let text = buf.toString('utf8');
  const type = (header['content-type'] || '').split(';')[0].trim().toLowerCase();
  if (type === 'application/x-www-form-urlencoded' || text.startsWith('data=')) {
    text = new URLSearchParams(text).get('data') ?? '';
  }
  const trimmed = text.trim();
  if (compression === 'base64' || (trimmed && !'[{'.includes(trimmed[0]))) {
    text = Buffer.from(trimmed, 'base64').toString('utf8');
  }
  return { ok: true, text };
}

function eventList(value) {
  if (Array.isArray(value)) return value;
  if (value && typeof value === 'object' && Array.isArray(value.batch)) return value.batch;
  if (value && typeof value === 'object') return [value];
  return null;
}

// Answers {ok: true, events} or {ok: false, status, error}.
export function decodeCapture(body, query, header) {
  if (body.length > INTAKE_LIMIT) return tooLarge();
  const read = bodyText(body, query, header);
  if (!read.ok) return read;
  let value;
  try {
    value = JSON.parse(read.text);
  } catch {
    return unreadable('the body is not JSON events');
  }
  const list = eventList(value);
  if (!list || list.length === 0) return unreadable('no events');
  if (!list.every((e) => e && typeof e === 'object' && typeof e.event === 'string')) {
    return unreadable('an event without a name');
  }
  const apiKey = typeof value?.api_key === 'string' ? value.api_key : null;
  return { ok: true, events: list.map((e) => ({ ...e, api_key: e.api_key ?? apiKey })) };
}

export class Intake {
  constructor() {
    this.reset();
  }

  reset() {
    this.events = [];
    this.seq = 0;
  }

  record(events, { path, requestSeq }) {
    for (const e of events) {
      const properties = e.properties && typeof e.properties === 'object' ? e.properties : {};
      this.events.push({
        seq: ++this.seq,
        time_ms: Date.now(),
        request_seq: requestSeq,
        path,
        event: e.event,
        distinct_id: properties.distinct_id ?? e.distinct_id ?? null,
        token: e.api_key ?? properties.token ?? e.token ?? null,
        uuid: e.uuid ?? null,
        timestamp: e.timestamp ?? null,
        properties,
      });
    }
    if (this.events.length > KEPT_EVENTS) this.events.splice(0, this.events.length - KEPT_EVENTS);
  }

  query(q) {
    return this.events.filter((e) => {
      if (q.has('since') && !(e.seq > Number(q.get('since')))) return false;
      if (q.has('event') && e.event !== q.get('event')) return false;
      return true;
    });
  }
}
