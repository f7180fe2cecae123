'use strict';
// Serves the files of one directory for the interop tests, on the listening socket it is handed
// as descriptor 3.
// Usage: node status_server.js ROOT MODE
//   length: every reply carries a Content-Length; a keep-alive request keeps the connection open.
//   stream: no length; the body goes out in several writes and the connection closes after it.
const fs = require('fs');
const http = require('http');
const path = require('path');

const [root, mode] = process.argv.slice(2);
const kPieces = 5;
const kPieceGapMs = 30;

function streamInPieces(res, body) {
  const size = Math.ceil(body.length / kPieces);
  let next = 0;
  const writeNext = () => {
    if (next >= body.length) {
      res.end();
      return;
    }
    res.write(body.subarray(next, next + size));
    next += size;
    setTimeout(writeNext, kPieceGapMs);
  };
  writeNext();
}

const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://127.0.0.1').pathname;
  fs.readFile(path.join(root, path.basename(name)), (error, data) => {
    const body = error ? Buffer.from(`<html><body>404 Not Found: ${name}</body></html>\n`) : data;
    res.statusCode = error ? 404 : 200;
    res.setHeader('Content-Type', error ? 'text/html' : 'text/xml');
    if (mode === 'length') {
      res.setHeader('Content-Length', body.length);
      res.end(body);
    } else {
      streamInPieces(res, body);
    }
  });
});
// Longer than any test: a client that wrongly waits for the close is caught by its own limit.
server.keepAliveTimeout = 120000;
server.listen({fd: 3});
