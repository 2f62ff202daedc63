// The site served as a static host should serve it: each file with its type, and,
// where the build wrote it compressed beside it (FILE.br, FILE.gz) and the browser
// takes that encoding, the compressed file with Content-Encoding (and Vary:
// Accept-Encoding). Nothing outside the folder is served, nor any folder's listing.
//
//   node serve.mjs SITE_DIR [PORT]    serves on 127.0.0.1 (port 8000 unless given)
// The tests serve the site through siteHandler below.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};
// The encodings written beside the files, the better first.
const kEncodings = [['br', '.br'], ['gzip', '.gz']];

const isFile = (file) => fs.existsSync(file) && fs.statSync(file).isFile();

// A request handler over `root`; the file names in `missing` are not found.
export function siteHandler(root, { missing = [] } = {}) {
  const base = path.resolve(root);
  return (request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const file = path.join(base, name === '/' ? 'index.html' : name);
    if (!file.startsWith(base + path.sep) || missing.includes(path.basename(file)) || !isFile(file) ||
        kEncodings.some(([, ending]) => file.endsWith(ending))) {
      response.writeHead(404).end();
      return;
    }
    const accepted = String(request.headers['accept-encoding'] || '').split(',').map((item) => item.split(';')[0].trim());
    const headers = { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream', Vary: 'Accept-Encoding' };
    let sent = file;
    for (const [encoding, ending] of kEncodings) {
      if (accepted.includes(encoding) && isFile(file + ending)) {
        sent = file + ending;
        headers['Content-Encoding'] = encoding;
        break;
      }
    }
    headers['Content-Length'] = fs.statSync(sent).size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') response.end();
    else fs.createReadStream(sent).pipe(response);
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [root, port = '8000'] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  http.createServer(siteHandler(root)).listen(Number(port), '127.0.0.1', () => {
    console.log(`Serving the show at http://localhost:${port} (Ctrl+C ends)`);
  });
}
