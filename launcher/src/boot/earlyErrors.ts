// The early error collector `__CORVELLA_ERRORS__`: errors of the page from its first script on,
// kept until analytics starts and takes them over. A page that keeps failing costs a bounded
// amount: at most MAX_ERROR_REPORTS reports for the page's life, of which at most
// MAX_QUEUED_REPORTS wait for analytics; the rest are dropped.

import { defineGlobalOnce } from './pageGlobals';

export const MAX_ERROR_REPORTS = 10;
export const MAX_QUEUED_REPORTS = 5;
export const MAX_MESSAGE_LENGTH = 1_000;
export const MAX_STACK_LENGTH = 4_000;

export const ERRORS_GLOBAL = '__CORVELLA_ERRORS__';

export interface ErrorReport {
  kind: 'error' | 'rejection';
  name: string;
  message: string;
  stack: string;
  source: string;
  line: number;
  column: number;
  // Milliseconds since 1970.
  at: number;
}

export type ErrorSink = (report: ErrorReport) => void;

export interface EarlyErrors {
  // The reports still waiting for analytics.
  queued(): readonly ErrorReport[];
  // Hands every waiting report to the sink, then each later one as it comes. Only the first
  // taker gets them: true for it, false for any later call.
  takeOver(sink: ErrorSink): boolean;
}

export interface ErrorCollector extends EarlyErrors {
  add(report: ErrorReport): void;
}

function deliver(sink: ErrorSink, report: ErrorReport): void {
  try {
    sink(report);
  } catch {
    // A failing sink must not raise a new error from the error path.
  }
}

export function createErrorCollector(): ErrorCollector {
  const waiting: ErrorReport[] = [];
  let kept = 0;
  let sink: ErrorSink | null = null;
  return {
    add(report) {
      if (kept >= MAX_ERROR_REPORTS) return;
      if (sink) {
        kept += 1;
        deliver(sink, report);
      } else if (waiting.length < MAX_QUEUED_REPORTS) {
        kept += 1;
        waiting.push(report);
      }
    },
    queued: () => [...waiting],
    takeOver(taker) {
      if (sink) return false;
      sink = taker;
      for (const report of waiting.splice(0)) deliver(taker, report);
      return true;
    },
  };
}

function clip(text: unknown, length: number): string {
  return typeof text === 'string' ? text.slice(0, length) : '';
}

function wholeNumber(value: unknown): number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0 ? value : 0;
}

function described(value: unknown): { name: string; message: string; stack: string } {
  if (value instanceof Error) {
    return {
      name: clip(value.name, 100) || 'Error',
      message: clip(value.message, MAX_MESSAGE_LENGTH),
      stack: clip(value.stack, MAX_STACK_LENGTH),
    };
  }
  let message = '';
  try {
    message = clip(String(value), MAX_MESSAGE_LENGTH);
  } catch {
    message = 'a value that cannot be shown';
  }
  return { name: 'Error', message, stack: '' };
}

export function reportOfError(event: ErrorEvent, at: number): ErrorReport {
  const thrown = described(event.error ?? event.message);
  return {
    kind: 'error',
    ...thrown,
    message: thrown.message || clip(event.message, MAX_MESSAGE_LENGTH),
    source: clip(event.filename, MAX_MESSAGE_LENGTH),
    line: wholeNumber(event.lineno),
    column: wholeNumber(event.colno),
    at,
  };
}

export function reportOfRejection(event: PromiseRejectionEvent, at: number): ErrorReport {
  return { kind: 'rejection', ...described(event.reason), source: '', line: 0, column: 0, at };
}

// Listens for the window's errors and unhandled rejections and publishes the collector as a
// read-only global; the collector is returned either way.
export function installEarlyErrors(win: Window, now: () => number = Date.now): EarlyErrors {
  const collector = createErrorCollector();
  win.addEventListener('error', (event) => {
    // Failed loads of elements also come here, without an error: they are not script errors.
    if (event instanceof ErrorEvent) collector.add(reportOfError(event, now()));
  });
  win.addEventListener('unhandledrejection', (event) => collector.add(reportOfRejection(event, now())));
  const published: EarlyErrors = Object.freeze({ queued: collector.queued, takeOver: collector.takeOver });
  // Should the page have defined the name first, errors still reach this collector.
  defineGlobalOnce(win, ERRORS_GLOBAL, published);
  return published;
}

// The collector the boot script published, or null (a browser page, a test).
export function earlyErrorsOf(scope: object = globalThis): EarlyErrors | null {
  const errors = (scope as Record<string, unknown>)[ERRORS_GLOBAL];
  if (typeof errors !== 'object' || errors === null) return null;
  const { takeOver, queued } = errors as Partial<EarlyErrors>;
  return typeof takeOver === 'function' && typeof queued === 'function' ? (errors as EarlyErrors) : null;
}
