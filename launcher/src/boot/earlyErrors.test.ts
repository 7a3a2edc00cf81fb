// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  ERRORS_GLOBAL,
  MAX_ERROR_REPORTS,
  MAX_MESSAGE_LENGTH,
  MAX_QUEUED_REPORTS,
  createErrorCollector,
  earlyErrorsOf,
  installEarlyErrors,
  type ErrorReport,
} from './earlyErrors';

function report(n: number): ErrorReport {
  return { kind: 'error', name: 'Error', message: `e${n}`, stack: '', source: '', line: 0, column: 0, at: n };
}

function messages(reports: readonly ErrorReport[]): string[] {
  return reports.map((entry) => entry.message);
}

describe('the early error collector', () => {
  // [errors before analytics takes over, errors after, what is queued before, what analytics gets]
  it.each<[string, number, number, number, number]>([
    ['nothing happened', 0, 0, 0, 0],
    ['a few before', 3, 0, 3, 3],
    ['exactly the queue before', MAX_QUEUED_REPORTS, 0, 5, 5],
    ['more than the queue before', 8, 0, 5, 5],
    ['a few before and after', 2, 3, 2, 5],
    ['the queue full, then more than the rest after', 9, 9, 5, 10],
    ['only after', 0, 14, 0, 10],
  ])('%s', (_name, before, after, queued, delivered) => {
    const collector = createErrorCollector();
    let n = 0;
    for (let i = 0; i < before; i += 1) collector.add(report(n++));
    expect(collector.queued()).toHaveLength(queued);
    const seen: ErrorReport[] = [];
    expect(collector.takeOver((entry) => seen.push(entry))).toBe(true);
    for (let i = 0; i < after; i += 1) collector.add(report(n++));
    expect(seen).toHaveLength(delivered);
    expect(seen.length).toBeLessThanOrEqual(MAX_ERROR_REPORTS);
    expect(collector.queued()).toEqual([]);
  });

  it('hands the queue over in order, the oldest first, and keeps the earliest errors', () => {
    const collector = createErrorCollector();
    for (let n = 0; n < 7; n += 1) collector.add(report(n));
    const seen: ErrorReport[] = [];
    collector.takeOver((entry) => seen.push(entry));
    collector.add(report(7));
    expect(messages(seen)).toEqual(['e0', 'e1', 'e2', 'e3', 'e4', 'e7']);
  });

  it('is taken over once only', () => {
    const collector = createErrorCollector();
    collector.add(report(0));
    const first: ErrorReport[] = [];
    const second: ErrorReport[] = [];
    expect(collector.takeOver((entry) => first.push(entry))).toBe(true);
    expect(collector.takeOver((entry) => second.push(entry))).toBe(false);
    collector.add(report(1));
    expect(messages(first)).toEqual(['e0', 'e1']);
    expect(second).toEqual([]);
  });

  it('survives a sink that throws', () => {
    const collector = createErrorCollector();
    collector.add(report(0));
    collector.add(report(1));
    let calls = 0;
    collector.takeOver(() => {
      calls += 1;
      throw new Error('down');
    });
    collector.add(report(2));
    expect(calls).toBe(3);
  });
});

describe('installEarlyErrors', () => {
  it('collects the window\'s errors and rejections, clipped, behind a read-only global', () => {
    const errors = installEarlyErrors(window, () => 42);
    const thrown = new TypeError('x'.repeat(MAX_MESSAGE_LENGTH + 50));
    window.dispatchEvent(new ErrorEvent('error', { error: thrown, filename: '/a.js', lineno: 3, colno: 9 }));
    const rejection = new Event('unhandledrejection') as Event & { reason?: unknown };
    rejection.reason = 'refused';
    window.dispatchEvent(rejection);
    window.dispatchEvent(new Event('error'));

    const [first, second, ...rest] = errors.queued();
    expect(rest).toEqual([]);
    expect(first).toMatchObject({ kind: 'error', name: 'TypeError', source: '/a.js', line: 3, column: 9, at: 42 });
    expect(first!.message).toHaveLength(MAX_MESSAGE_LENGTH);
    expect(second).toMatchObject({ kind: 'rejection', message: 'refused', at: 42 });

    expect(earlyErrorsOf(window)).toBe(errors);
    const descriptor = Object.getOwnPropertyDescriptor(window, ERRORS_GLOBAL)!;
    expect(descriptor.writable).toBe(false);
    expect(descriptor.configurable).toBe(false);
    expect(Object.isFrozen(errors)).toBe(true);
  });

  it('finds no collector on a page without one', () => {
    expect(earlyErrorsOf({})).toBeNull();
    expect(earlyErrorsOf({ [ERRORS_GLOBAL]: { takeOver: 1 } })).toBeNull();
  });
});
