import { describe, expect, it, vi } from 'vitest';
import { createShellFetch, type FetchAnswer, type FetchRequest } from './fetch';

function shellAnswering(answer: unknown) {
  const call = vi.fn(async (_command: string, _args?: object) => answer);
  const sent = () => (call.mock.calls[0]?.[1] as { req: FetchRequest }).req;
  return { call, fetch: createShellFetch(call), sent };
}

const ok: FetchAnswer = { status: 200, headers: [], body: '{}' };

describe('the fetch over shell_fetch', () => {
  it('sends the method, the URL, the headers as pairs and the body text', async () => {
    const shell = shellAnswering(ok);
    await shell.fetch('https://corvella.app/api/auth/oauth2/token', {
      method: 'POST',
      headers: [
        ['DPoP', 'proof.one.two'],
        ['Content-Type', 'application/x-www-form-urlencoded'],
      ],
      body: new URLSearchParams([
        ['grant_type', 'authorization_code'],
        ['code', 'a b'],
      ]),
    });
    expect(shell.call).toHaveBeenCalledWith('shell_fetch', expect.anything());
    expect(shell.sent()).toEqual({
      url: 'https://corvella.app/api/auth/oauth2/token',
      method: 'POST',
      headers: [
        ['content-type', 'application/x-www-form-urlencoded'],
        ['dpop', 'proof.one.two'],
      ],
      body: 'grant_type=authorization_code&code=a+b',
    });
  });

  it('names the launcher\'s language unless the request names one', async () => {
    const call = vi.fn(async (_command: string, _args?: object) => ok);
    const fetch = createShellFetch(call, { acceptLanguage: 'ja, en;q=0.9' });
    await fetch('https://api.corvella.app/v1/catalog');
    await fetch('https://corvella.app/api/auth/sign-in-methods', {
      headers: { 'Accept-Language': 'fr' },
    });
    const sent = call.mock.calls.map((args) => (args[1] as { req: FetchRequest }).req.headers);
    expect(sent[0]).toEqual([['accept-language', 'ja, en;q=0.9']]);
    expect(sent[1]).toEqual([['accept-language', 'fr']]);
  });

  it.each(['GET', 'HEAD'])('sends no body at all for %s', async (method) => {
    const shell = shellAnswering(ok);
    await shell.fetch('https://api.corvella.app/v1/me', { method });
    expect(shell.sent()).not.toHaveProperty('body');
  });

  it('sends no body for a DELETE that has none', async () => {
    const shell = shellAnswering(ok);
    await shell.fetch('https://corvella.app/api/shell/delete-account', { method: 'DELETE' });
    expect(shell.sent()).not.toHaveProperty('body');
  });

  it.each<[number, string | null]>([
    [200, 'text'],
    [404, 'text'],
    [302, 'text'],
    [204, null],
    [205, null],
    [304, null],
  ])('status %i keeps its body: %s', async (status, body) => {
    const shell = shellAnswering({ status, headers: [], body: 'text' });
    const response = await shell.fetch('https://corvella.app/x');
    expect(response.status).toBe(status);
    expect(response.body === null ? null : await response.text()).toBe(body);
  });

  it('fails like a network error on a 101, which no web response can carry', async () => {
    const shell = shellAnswering({ status: 101, headers: [], body: '' });
    await expect(shell.fetch('https://corvella.app/x')).rejects.toBeInstanceOf(TypeError);
  });

  it('turns the answer header pairs into headers, repeated names included', async () => {
    const shell = shellAnswering({
      status: 401,
      headers: [
        ['www-authenticate', 'DPoP error="invalid_token"'],
        ['vary', 'accept'],
        ['vary', 'origin'],
        ['bad name', 'dropped'],
      ],
      body: '',
    });
    const response = await shell.fetch('https://corvella.app/x');
    expect(response.headers.get('www-authenticate')).toBe('DPoP error="invalid_token"');
    expect(response.headers.get('vary')).toBe('accept, origin');
    expect([...response.headers.keys()]).toEqual(['vary', 'www-authenticate']);
  });

  it('rejects with a TypeError carrying the shell refusal', async () => {
    const call = async () => Promise.reject('not a page the launcher opens outside itself');
    const pending = createShellFetch(call)('https://example.org/');
    await expect(pending).rejects.toThrow(TypeError);
    await expect(pending).rejects.toThrow(/not a page the launcher opens outside itself/);
  });

  it('rejects an answer of another shape', async () => {
    const shell = shellAnswering({ status: '200', headers: [], body: '' });
    await expect(shell.fetch('https://corvella.app/x')).rejects.toBeInstanceOf(TypeError);
  });

  it('gives up when its signal aborts, without waiting for the shell', async () => {
    const call = () => new Promise<unknown>(() => {});
    const controller = new AbortController();
    const pending = createShellFetch(call)('https://corvella.app/x', { signal: controller.signal });
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
  });
});
