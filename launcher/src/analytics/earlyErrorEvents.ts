import type { ErrorReport } from '../boot/earlyErrors';

// An early error of the page as the analytics service takes exceptions.
export function earlyErrorEvent(report: ErrorReport): Record<string, unknown> {
  return {
    $exception_level: 'error',
    $exception_list: [
      {
        type: report.name,
        value: report.message,
        mechanism: {
          handled: false,
          type: report.kind === 'rejection' ? 'onunhandledrejection' : 'onerror',
        },
        stacktrace: { type: 'raw', text: report.stack },
      },
    ],
    $exception_source: report.source,
    $exception_lineno: report.line,
    $exception_colno: report.column,
    occurred_at: new Date(report.at).toISOString(),
  };
}
