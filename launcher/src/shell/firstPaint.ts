// Work that the first screen does not need waits until that screen is on the glass: the web
// engine runs the page's scripts and its painting on one thread, so a large script evaluated
// before the first frame holds the whole window blank.

// The longest wait: a hidden window (started at login) never paints, and a broken render never
// fills the root, yet the work must still happen.
export const FIRST_PAINT_WAIT_CAP_MS = 3_000;

export interface PaintWatch {
  // The element the app renders into.
  root: Element;
  requestAnimationFrame(callback: () => void): unknown;
  setTimeout(callback: () => void, ms: number): unknown;
  observe(root: Element, onChange: () => void): () => void;
}

// Settles once the root has content and a frame with it has been shown, or after capMs. The
// engine paints and hands a frame over off the page's thread, so the next frame's animation
// callback is the first sign that the frame with the content has gone out; the task it queues
// runs after that frame's own rendering.
export function afterFirstPaint(
  watch: PaintWatch,
  capMs: number = FIRST_PAINT_WAIT_CAP_MS,
): Promise<void> {
  return new Promise((resolve) => {
    let waiting = true;
    let stopObserving = (): void => {};
    const done = (): void => {
      if (!waiting) return;
      waiting = false;
      stopObserving();
      resolve();
    };
    const afterNextFrame = (): void => {
      stopObserving();
      watch.requestAnimationFrame(() =>
        watch.requestAnimationFrame(() => watch.setTimeout(done, 0)),
      );
    };
    watch.setTimeout(done, capMs);
    if (watch.root.firstChild) {
      afterNextFrame();
      return;
    }
    stopObserving = watch.observe(watch.root, () => {
      if (watch.root.firstChild && waiting) afterNextFrame();
    });
  });
}

export function pageWatch(win: Window, root: Element): PaintWatch {
  return {
    root,
    requestAnimationFrame: (callback) => win.requestAnimationFrame(() => callback()),
    setTimeout: (callback, ms) => win.setTimeout(callback, ms),
    observe: (element, onChange) => {
      const observer = new MutationObserver(onChange);
      observer.observe(element, { childList: true });
      return () => observer.disconnect();
    },
  };
}
