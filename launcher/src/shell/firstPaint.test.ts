// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterFirstPaint, FIRST_PAINT_WAIT_CAP_MS, pageWatch, type PaintWatch } from './firstPaint';

// A page whose frames are painted only when the test says so.
function fakePage() {
  const root = document.createElement('div');
  const frames: (() => void)[] = [];
  const watch: PaintWatch = pageWatch(window, root);
  watch.requestAnimationFrame = (callback) => frames.push(callback);
  const paintFrame = () => frames.splice(0).forEach((callback) => callback());
  return { root, watch, paintFrame };
}

async function settled(promise: Promise<void>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await vi.advanceTimersByTimeAsync(0);
  return done;
}

describe('afterFirstPaint', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('waits for content and then for the frame after the one that shows it', async () => {
    const page = fakePage();
    const painted = afterFirstPaint(page.watch);

    page.paintFrame();
    expect(await settled(painted)).toBe(false);

    page.root.append(document.createElement('main'));
    expect(await settled(painted)).toBe(false);
    page.paintFrame();
    expect(await settled(painted)).toBe(false);
    page.paintFrame();
    expect(await settled(painted)).toBe(true);
  });

  it('waits for the frame after the content when the root already has it', async () => {
    const page = fakePage();
    page.root.append(document.createElement('main'));
    const painted = afterFirstPaint(page.watch);
    expect(await settled(painted)).toBe(false);
    page.paintFrame();
    expect(await settled(painted)).toBe(false);
    page.paintFrame();
    expect(await settled(painted)).toBe(true);
  });

  it.each<[string, boolean]>([
    ['a page that never renders', false],
    ['a hidden window that never paints its content', true],
  ])('gives up waiting for %s after the cap', async (_name, renders) => {
    const page = fakePage();
    const painted = afterFirstPaint(page.watch);
    if (renders) page.root.append(document.createElement('main'));
    await vi.advanceTimersByTimeAsync(FIRST_PAINT_WAIT_CAP_MS - 1);
    expect(await settled(painted)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await settled(painted)).toBe(true);
  });
});
