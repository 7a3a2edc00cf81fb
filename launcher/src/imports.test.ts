import { cruise, type ICruiseResult } from 'dependency-cruiser';
import { describe, expect, it } from 'vitest';

// Two modules that import each other, even a type one way, are one module cut in two: neither
// can be read, tested or moved without the other. Names both need go into a module of their own.

const LAUNCHER = decodeURIComponent(new URL('..', import.meta.url).pathname);

describe('the launcher’s imports', () => {
  it('never come back round to where they started', async () => {
    const { output } = await cruise(['src'], {
      baseDir: LAUNCHER,
      // Type-only imports count: they tie the modules together for the reader all the same.
      tsPreCompilationDeps: true,
      doNotFollow: { path: 'node_modules' },
      exclude: { path: '\\.(css|svg|png|woff2)$' },
      validate: true,
      ruleSet: { forbidden: [{ name: 'no-loop', severity: 'error', from: {}, to: { circular: true } }] },
    });
    const { summary } = output as ICruiseResult;
    const loops = summary.violations.map((violation) =>
      [violation.from, ...(violation.cycle ?? []).map((step) => step.name)].join(' → '),
    );
    expect(summary.totalCruised).toBeGreaterThan(100);
    expect(loops).toEqual([]);
  }, 60_000);
});
