// Runs every ui/e2e/*.e2e.mjs against the page built into ui/.e2e-dist,
// each test in a fresh Chromium context with the mocked native transport.
// Prints "N passed, M failed" and exits non-zero on any failure.
import { mkdirSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage, openContext, serveDirectory } from './lib/browser.mjs';
import { registered } from './lib/harness.mjs';
import { addMockTransport } from './lib/mock_transport.mjs';

const e2eDir = dirname(fileURLToPath(import.meta.url));
const uiDir = resolve(e2eDir, '..');
const outDir = join(uiDir, '.e2e-dist');
const artifacts = join(e2eDir, 'artifacts');
mkdirSync(artifacts, { recursive: true });

const only = process.argv[2];
// Every other script here is a test file: one named otherwise would never run.
const scripts = readdirSync(e2eDir).filter((f) => f.endsWith('.mjs') && f !== 'run.mjs');
const misnamed = scripts.filter((f) => !f.endsWith('.e2e.mjs'));
if (misnamed.length > 0) {
  console.log(`FAIL ui/e2e/${misnamed.join(', ui/e2e/')}: browser test files are named *.e2e.mjs`);
  process.exit(1);
}
for (const file of scripts.sort()) {
  await import(pathToFileURL(join(e2eDir, file)).href);
}

await buildPage(uiDir, outDir);
const server = await serveDirectory(outDir);

function withTimeout(promise, ms, name) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${name}: timed out after ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

let passed = 0;
let failed = 0;
for (const { name, fn, timeoutMs } of registered) {
  if (only && !name.includes(only)) continue;
  const opened = [];
  const ctx = {
    baseUrl: server.url,
    artifacts,
    /** A fresh context with the mock transport; `options` go to the mock. */
    async open(options = {}) {
      const browser = await openContext();
      opened.push(browser);
      await addMockTransport(browser.context, options);
      const page = browser.context.pages()[0] ?? (await browser.context.newPage());
      return { page, context: browser.context };
    },
    async screenshot(page, file) {
      await page.screenshot({ path: join(artifacts, file) });
    },
  };
  const started = Date.now();
  try {
    await withTimeout(fn(ctx), timeoutMs, name);
    passed++;
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    failed++;
    console.log(
      `FAIL ${name}\n     ${String(error?.stack ?? error)
        .split('\n')
        .join('\n     ')}`,
    );
  } finally {
    for (const browser of opened) await browser.close().catch(() => {});
  }
}

await server.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
