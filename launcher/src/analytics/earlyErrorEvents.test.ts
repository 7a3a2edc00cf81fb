import { describe, expect, it } from 'vitest';
import { earlyErrorEvent } from './earlyErrorEvents';

describe('earlyErrorEvent', () => {
  it('describes an uncaught error and a rejection', () => {
    const error = earlyErrorEvent({
      kind: 'error',
      name: 'TypeError',
      message: 'x is undefined',
      stack: 'at f (/a.js:1:2)',
      source: '/a.js',
      line: 1,
      column: 2,
      at: 0,
    });
    expect(error).toMatchObject({
      $exception_level: 'error',
      $exception_list: [{ type: 'TypeError', value: 'x is undefined', mechanism: { handled: false, type: 'onerror' } }],
      $exception_source: '/a.js',
      $exception_lineno: 1,
      occurred_at: '1970-01-01T00:00:00.000Z',
    });
    const rejection = earlyErrorEvent({
      kind: 'rejection',
      name: 'Error',
      message: 'no',
      stack: '',
      source: '',
      line: 0,
      column: 0,
      at: 0,
    });
    expect(rejection.$exception_list).toMatchObject([{ mechanism: { type: 'onunhandledrejection' } }]);
  });
});
