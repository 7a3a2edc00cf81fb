import type { HostCommand } from './commands';
import { invokeHost } from './invoke';

// The page never reaches the maker's services with its own networking: each request is handed to
// the shell's `shell_fetch`, which sends it from the native side to the maker's trusted origins.

export type HostCall = (command: HostCommand, args?: object) => Promise<unknown>;

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

export type HeaderPair = [string, string];

export interface FetchRequest {
  url: string;
  method: string;
  headers: HeaderPair[];
  body?: string;
}

export interface FetchAnswer {
  status: number;
  headers: HeaderPair[];
  body: string;
}

// Statuses whose response carries no body at all; the Response constructor refuses one for them.
const NO_BODY_STATUSES: ReadonlySet<number> = new Set([101, 204, 205, 304]);

const defaultHostCall: HostCall = (command, args) => invokeHost(command, args);

function isHeaderPairs(value: unknown): value is HeaderPair[] {
  return (
    Array.isArray(value) &&
    value.every(
      (pair) =>
        Array.isArray(pair) &&
        pair.length === 2 &&
        typeof pair[0] === 'string' &&
        typeof pair[1] === 'string',
    )
  );
}

function readAnswer(value: unknown): FetchAnswer {
  if (typeof value === 'object' && value !== null) {
    const { status, headers, body } = value as Record<string, unknown>;
    if (Number.isInteger(status) && isHeaderPairs(headers) && typeof body === 'string') {
      return { status: status as number, headers, body };
    }
  }
  throw new TypeError('the shell answered the request in a form this launcher does not read');
}

function abortable<T>(pending: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener('abort', onAbort, { once: true });
    pending.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
  });
}

// The request as `shell_fetch` takes it: GET and HEAD never carry a body, every header goes over
// as a [name, value] pair.
export async function toFetchRequest(request: Request): Promise<FetchRequest> {
  const req: FetchRequest = {
    url: request.url,
    method: request.method,
    headers: [...request.headers],
  };
  if (request.method !== 'GET' && request.method !== 'HEAD' && request.body !== null) {
    req.body = await request.text();
  }
  return req;
}

export function toResponse(answer: FetchAnswer): Response {
  // A final 1xx (or any status outside the web's range) cannot be a Response; browsers treat such
  // an answer as a network failure, and so does this fetch.
  if (answer.status < 200 || answer.status > 599) {
    throw new TypeError(`the service answered with status ${answer.status}`);
  }
  const headers = new Headers();
  for (const [name, value] of answer.headers) {
    try {
      headers.append(name, value);
    } catch {
      // A header the web's Headers refuses is one no caller could have read anyway.
    }
  }
  // As bytes: a text body would make the Response invent a text/plain type the service never sent.
  const body = NO_BODY_STATUSES.has(answer.status) ? null : new TextEncoder().encode(answer.body);
  return new Response(body, { status: answer.status, headers });
}

export interface ShellFetchOptions {
  // Accept-Language of every request that names none: the native side sends no language of its
  // own, and the maker's services answer in the one the launcher shows.
  acceptLanguage?: string;
}

// A fetch function over the shell. Failures of the shell (an origin it does not trust, a broken
// connection, a time limit) reject with a TypeError, as a network failure of fetch does.
export function createShellFetch(
  call: HostCall = defaultHostCall,
  options: ShellFetchOptions = {},
): FetchFunction {
  return async (input, init) => {
    const request = new Request(input, init);
    if (options.acceptLanguage && !request.headers.has('accept-language')) {
      request.headers.set('accept-language', options.acceptLanguage);
    }
    const req = await toFetchRequest(request);
    let answer: unknown;
    try {
      answer = await abortable(call('shell_fetch', { req }), request.signal);
    } catch (error) {
      if (request.signal.aborted) throw request.signal.reason;
      const reason = typeof error === 'string' ? error : String((error as Error)?.message ?? error);
      throw new TypeError(`the request did not go through: ${reason}`, { cause: error });
    }
    return toResponse(readAnswer(answer));
  };
}
