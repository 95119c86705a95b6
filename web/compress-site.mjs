// Writes NAME.br and NAME.gz beside every file of the site folder (at the highest levels), so the
// server can send a compressed copy without compressing on each request. A sibling newer than its
// file is kept.
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const site = process.argv[2];
if (!site) {
  console.error("usage: node web/compress-site.mjs SITE-FOLDER");
  process.exit(2);
}

function* files(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* files(path);
    else if (!/\.(br|gz)$/.test(entry.name)) yield path;
  }
}

const fresh = (copy, file) => {
  try { return statSync(copy).mtimeMs >= statSync(file).mtimeMs; } catch { return false; }
};

for (const file of files(site)) {
  const bytes = readFileSync(file);
  if (!fresh(file + ".gz", file)) writeFileSync(file + ".gz", gzipSync(bytes, { level: 9 }));
  if (!fresh(file + ".br", file)) {
    writeFileSync(file + ".br", brotliCompressSync(bytes, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    }));
  }
}
