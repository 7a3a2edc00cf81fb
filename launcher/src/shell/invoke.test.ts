import { describe, expect, it, vi } from 'vitest';
import { invokeHost, ShellUnavailableError } from './invoke';

describe('invokeHost', () => {
  it('sends the full command name and the arguments', async () => {
    const invoke = vi.fn(async () => ({ platform: 'linux' }));
    const scope = { __CORVELLA_INTERNALS__: { invoke } };

    await expect(invokeHost('open_app', { slug: 'notes' }, scope)).resolves.toEqual({
      platform: 'linux',
    });
    expect(invoke).toHaveBeenCalledWith('plugin:app-host|open_app', { slug: 'notes' });
  });

  it('sends an empty object for a command without arguments', async () => {
    const invoke = vi.fn(async () => true);
    await invokeHost('launcher_ready', undefined, { __CORVELLA_INTERNALS__: { invoke } });
    expect(invoke).toHaveBeenCalledWith('plugin:app-host|launcher_ready', {});
  });

  it('rejects outside the shell', async () => {
    await expect(invokeHost('shell_info', {}, {})).rejects.toBeInstanceOf(ShellUnavailableError);
  });

  it('turns a channel that throws at once into a rejection', async () => {
    const invoke = () => {
      throw new Error('channel closed');
    };
    const pending = invokeHost('shell_info', {}, { __CORVELLA_INTERNALS__: { invoke } });
    await expect(pending).rejects.toThrow('channel closed');
  });

  it('passes the shell refusal on', async () => {
    const invoke = async () => Promise.reject('only the launcher may do this');
    await expect(
      invokeHost('list_apps', {}, { __CORVELLA_INTERNALS__: { invoke } }),
    ).rejects.toBe('only the launcher may do this');
  });
});
