// Files of the download host that tests put in place through the admin host: the launcher-bundle
// feed ("/launcher/manifest.json", "/launcher/manifest.json.sig", "/launcher/f/<sha256>") and
// the shell's update feed and packages. A path without a file falls through to the defaults.
const files = new Map();

export function resetDownloads() {
  files.clear();
}

// PUT /downloads {"files": {"/path": {"body_base64" | "text", "status"?, "content_type"?}}}
// adds or replaces files; DELETE /downloads removes them all; GET /downloads lists the paths.
export function downloadsAdmin(method, pathname, arg, sendJson, res) {
  if (pathname !== '/downloads') return false;
  if (method === 'GET') {
    sendJson(res, 200, { paths: [...files.keys()] });
  } else if (method === 'DELETE') {
    resetDownloads();
    sendJson(res, 200, { ok: true });
  } else if (method === 'PUT') {
    for (const [path, file] of Object.entries(arg.files ?? {})) {
      const body = file.body_base64 !== undefined
        ? Buffer.from(file.body_base64, 'base64') : Buffer.from(file.text ?? '', 'utf8');
      files.set(path, {
        status: file.status ?? 200,
        body,
        contentType: file.content_type ?? 'application/octet-stream',
      });
    }
    sendJson(res, 200, { paths: [...files.keys()] });
  } else {
    sendJson(res, 405, { error: 'method not allowed' });
  }
  return true;
}

// Answers a request of the download host from the files put in place; false when none fits.
export function serveDownload(res, pathname) {
  const file = files.get(pathname);
  if (!file) return false;
  res.writeHead(file.status, {
    'content-type': file.contentType,
    'content-length': String(file.body.length),
  });
  res.end(file.body);
  return true;
}
