// The page named by PAGE in headless Chromium: its size, the time from the
// start of its loading to its first drawing, and the time of a redraw at
// each zoom from the whole run down to a second (the median of five).
import { statSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { launch } from '../tests/page/browser.mjs';

const file = process.env.PAGE;
console.log(`page: ${(statSync(file).size / 1e6).toFixed(2)} MB`);
const chromium = await launch();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1600, height: 1100 });
  for (let open = 0; open < 3; ++open) {
    await page.goto(pathToFileURL(file).href + '#', { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.timeline && window.timeline.draws > 0, { timeout: 60000, polling: 'raf' });
    const opened = await page.evaluate(() => performance.now());
    console.log(`open ${open + 1}: ${(opened / 1000).toFixed(3)} s to the first drawing`);
  }
  const spans = [7200e3, 1800e3, 300e3, 60e3, 10e3, 1e3];
  for (const span of spans) {
    const times = await page.evaluate((span) => {
      const t = [];
      for (let i = 0; i < 5; ++i) {
        const middle = 8 * 3600e3 + 3600e3 + i * 1000;
        window.timeline.setView(middle - span / 2, middle + span / 2);
        t.push(window.timeline.redraw());
      }
      return t.sort((a, b) => a - b);
    }, span);
    console.log(`redraw at a span of ${span / 1000} s: ${times[2].toFixed(1)} ms (median of 5, slowest ${times[4].toFixed(1)} ms)`);
  }
} finally {
  await chromium.close();
}
