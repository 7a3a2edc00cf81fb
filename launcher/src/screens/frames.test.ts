import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterNextPaint, inNextFrame } from './frames';

// A page whose frames come only when the test says so.
let frames: Array<() => void> = [];
function paintFrame() {
  const due = frames;
  frames = [];
  for (const callback of due) callback();
}

beforeEach(() => {
  vi.useFakeTimers();
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: () => void) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => {
    frames[id - 1] = () => {};
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('work timed against frames', () => {
  it('runs in the next frame, not in a timer before it', () => {
    const task = vi.fn();
    inNextFrame(task);
    vi.runAllTimers();
    expect(task).not.toHaveBeenCalled();
    paintFrame();
    expect(task).toHaveBeenCalledOnce();
  });

  it('runs after the next frame, never within it or before it', () => {
    const task = vi.fn();
    afterNextPaint(task);
    vi.runAllTimers();
    expect(task).not.toHaveBeenCalled();
    paintFrame();
    expect(task).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(task).toHaveBeenCalledOnce();
  });

  it('can be called off before the frame and between the frame and the task', () => {
    const early = vi.fn();
    const late = vi.fn();
    const inFrame = vi.fn();
    afterNextPaint(early)();
    const cancelLate = afterNextPaint(late);
    inNextFrame(inFrame)();
    paintFrame();
    cancelLate();
    vi.runAllTimers();
    expect(early).not.toHaveBeenCalled();
    expect(late).not.toHaveBeenCalled();
    expect(inFrame).not.toHaveBeenCalled();
  });

  it('falls back to a timer where the page has no frames', () => {
    vi.stubGlobal('requestAnimationFrame', undefined);
    const task = vi.fn();
    afterNextPaint(task);
    vi.runAllTimers();
    expect(task).toHaveBeenCalledOnce();
  });
});
