import { describe, expect, it } from 'vitest';
import { classicScript } from '../../vite/classicScript';
import { CAPABILITIES } from '../capabilities/registry';

const root = new URL('../../', import.meta.url).pathname;

describe('the boot script', () => {
  it('tells a usable handshake without carrying the capability registry', async () => {
    const script = await classicScript(root, 'src/boot/boot.ts');
    for (const entry of CAPABILITIES) expect(script, entry.id).not.toContain(`"${entry.label}"`);
  });
});
