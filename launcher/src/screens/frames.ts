// Work timed against the browser's frames. Each answers how to call the work off. Where the page
// has no frames (tests without a display), a zero timer stands in.

// Runs `task` in the next frame, before its style and layout, so what it measures or scrolls is
// laid out once, together with the frame.
export function inNextFrame(task: () => void): () => void {
  if (typeof requestAnimationFrame !== 'function') {
    const timer = setTimeout(task, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(task);
  return () => cancelAnimationFrame(frame);
}

// Runs `task` once the next frame is on screen. A plain timer can fire before that frame, and the
// work would then hold up the very frame it was kept out of.
export function afterNextPaint(task: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancelFrame = inNextFrame(() => {
    timer = setTimeout(task, 0);
  });
  return () => {
    cancelFrame();
    clearTimeout(timer);
  };
}
