// Answers that never end: a body streamed in chunks until the client hangs up, for clients that
// must stop reading at their own cap.

const CHUNK = Buffer.alloc(65536, 0x78);

// Streams `prefix` (a Buffer) then 'x' bytes without a content-length until the socket closes.
export function streamEndlessly(req, res, status, prefix, type) {
  res.writeHead(status, { 'content-type': type ?? 'application/octet-stream' });
  let stopped = false;
  const stop = () => { stopped = true; };
  req.socket.on('close', stop);
  res.on('close', stop);
  if (prefix.length) res.write(prefix);
  const pump = () => {
    while (!stopped) {
      if (!res.write(CHUNK)) return res.once('drain', pump);
    }
  };
  pump();
}
