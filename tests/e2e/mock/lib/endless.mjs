// Answers that take their time: a body streamed in chunks until the client hangs up, for clients
// that must stop reading at their own cap, and a body of announced length sent at a slow pace.

const CHUNK = Buffer.alloc(65536, 0x78);
// A paced stream sends a slice of this length this often.
const TICK_MS = 50;

// Sends `body` (a Buffer) with its length announced, a slice at a time at about
// `bytesPerSecond`, and ends the answer; stops when the client hangs up.
export function streamSlowly(req, res, status, body, bytesPerSecond) {
  res.writeHead(status, { 'content-length': body.length });
  let stopped = false;
  const stop = () => { stopped = true; };
  req.socket.on('close', stop);
  res.on('close', stop);
  const slice = Math.max(1, Math.round(bytesPerSecond * TICK_MS / 1000));
  let sent = 0;
  const timer = setInterval(() => {
    if (stopped) return clearInterval(timer);
    const end = Math.min(body.length, sent + slice);
    res.write(body.subarray(sent, end));
    sent = end;
    if (sent === body.length) {
      clearInterval(timer);
      res.end();
    }
  }, TICK_MS);
}

// Streams `prefix` (a Buffer) then 'x' bytes without a content-length until the socket closes;
// with `bytesPerSecond`, at about that pace, else as fast as the client reads.
export function streamEndlessly(req, res, status, prefix, type, bytesPerSecond) {
  res.writeHead(status, { 'content-type': type ?? 'application/octet-stream' });
  let stopped = false;
  const stop = () => { stopped = true; };
  req.socket.on('close', stop);
  res.on('close', stop);
  if (prefix.length) res.write(prefix);
  if (bytesPerSecond) {
    const slice = Buffer.alloc(Math.max(1, Math.round(bytesPerSecond * TICK_MS / 1000)), 0x78);
    const timer = setInterval(() => {
      if (stopped) clearInterval(timer);
      else res.write(slice);
    }, TICK_MS);
    return;
  }
  const pump = () => {
    while (!stopped) {
      if (!res.write(CHUNK)) return res.once('drain', pump);
    }
  };
  pump();
}
