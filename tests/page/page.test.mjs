// The timeline page of bundled examples in headless Chromium: the readout at
// chosen frames against the trace's rows, value by value; zoom, pan, keys and
// the fragment; the marks and their search; and no request beyond the file.
//
// Usage: PLUGIN_HOST=build/linux/plugin-host PAGE_WORK=DIR node --test tests/page/page.test.mjs
// PAGE_WORK is this test's own folder: the pages, traces and screenshots go there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const source = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const pluginHost = process.env.PLUGIN_HOST;
const work = process.env.PAGE_WORK;
if (!pluginHost || !work) throw new Error('set PLUGIN_HOST and PAGE_WORK');
mkdirSync(work, { recursive: true });
const timeout = 60000;

// One trace row's fields; a quoted field without its quotes.
function csvFields(line) {
  const fields = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (quoted && c === '"' && line[i + 1] === '"') {
      field += '"';
      ++i;
    } else if (c === '"') quoted = !quoted;
    else if (c === ',' && !quoted) {
      fields.push(field);
      field = '';
    } else field += c;
  }
  fields.push(field);
  return fields;
}

// The example's page and trace, written by plugin-host into this test's folder.
function replay(example, extra = []) {
  const scenario = join(source, 'examples', example, example + '.scenario');
  const html = join(work, example + '.html');
  const csv = join(work, example + '.csv');
  const timeline = extra.includes('--timeline') ? [] : ['--timeline', '-'];
  execFileSync(pluginHost, ['run', scenario, '--trace', csv, ...timeline, '--html', html, '-q', '--no-progress', ...extra]);
  const lines = readFileSync(csv, 'utf8').trimEnd().split('\n');
  const header = csvFields(lines[0]);
  const rows = lines.slice(1).map(csvFields);
  return { html, header, rows, url: pathToFileURL(html).href };
}

// The first frame at which `column` differs from the frame before.
function firstChange(trace, column) {
  const c = trace.header.indexOf(column);
  for (let f = 1; f < trace.rows.length; ++f) if (trace.rows[f][c] !== trace.rows[f - 1][c]) return f;
  return -1;
}

let chromium;
const requests = [];
before(async () => {
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
});

// A page open on `url`, every request it makes recorded.
async function open(url, width = 1600) {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width, height: 1100 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    requests.push(request.url());
    request.continue();
  });
  await page.goto(url);
  await page.waitForFunction(() => window.timeline && window.timeline.draws > 0, { timeout });
  page.errors = errors;
  return page;
}

async function lanesBox(page) {
  return page.$eval('#lanes', (canvas) => {
    const box = canvas.getBoundingClientRect();
    return { left: box.left, top: box.top };
  });
}

// The pointer over frame f, and the readout once it shows that frame: column name to text.
async function pointAt(page, f) {
  const box = await lanesBox(page);
  const x = await page.evaluate((frame) => window.timeline.xOfFrame(frame), f);
  await page.mouse.move(box.left + x, box.top + 400);
  await page.waitForFunction((frame) => window.timeline.readoutFrame === frame, { timeout }, f);
  return page.$$eval('#readout tr[data-column]', (rows) =>
    Object.fromEntries(rows.map((row) => [row.dataset.column, row.querySelector('td').textContent]))
  );
}

function assertRow(trace, readout, f) {
  assert.deepEqual(Object.keys(readout).sort(), [...trace.header].sort(), 'the readout shows every trace column');
  for (const [i, name] of trace.header.entries())
    assert.equal(readout[name], trace.rows[f][i], `frame ${f}, column ${name}`);
}

// Zooms with the wheel at frame f until the view spans at most `span` ms.
async function wheelTo(page, f, span) {
  const box = await lanesBox(page);
  for (let i = 0; i < 40; ++i) {
    const view = await page.evaluate(() => window.timeline.view());
    if (view.to - view.from <= span) return view;
    const x = await page.evaluate((frame) => window.timeline.xOfFrame(frame), f);
    await page.mouse.move(box.left + x, box.top + 400);
    await page.mouse.wheel({ deltaY: -400 });
    await page.waitForFunction((before) => window.timeline.view().to !== before, { timeout }, view.to);
  }
  throw new Error('the wheel did not zoom in');
}

// Where the run changes system, and the frames around it the readout is held to.
const changeovers = [
  { example: 'ac-to-dc', column: 'u1_selector' },
  { example: 'dc-to-ac', column: 'u1_selector' },
  { example: 'stuck-unit', column: 'u2_selector' },
  { example: 'four-units', column: 'u4_selector' },
  { example: 'restart-in-ac', column: 'run' },
];

describe('the readout at a changeover is the trace row of its frame', () => {
  for (const { example, column } of changeovers) {
    test(example, { timeout }, async () => {
      const trace = replay(example);
      const page = await open(trace.url);
      const change = firstChange(trace, column);
      assert.ok(change > 0, `${example} changes ${column}`);
      const view = await wheelTo(page, change, 3000);
      assert.ok(view.from <= trace.rows[change][2] && trace.rows[change][2] <= view.to, 'the changeover is in view');
      const last = trace.rows.length - 1;
      for (const f of [change - 2, change - 1, change, change + 1, change + 7])
        assertRow(trace, await pointAt(page, f), f);
      // And far from it, after the view has come back to the whole run.
      await page.keyboard.press('0');
      for (const f of [0, Math.floor(last / 3), last]) assertRow(trace, await pointAt(page, f), f);
      assert.deepEqual(page.errors, []);
      if (example === 'stuck-unit') {
        await page.screenshot({ path: join(work, 'whole-run.png'), fullPage: true });
        await wheelTo(page, change, 3000);
        await pointAt(page, change);
        await page.mouse.down();
        await page.mouse.up();
        await page.screenshot({ path: join(work, 'changeover.png'), fullPage: true });
      }
      await page.close();
    });
  }
});

describe('zoom, pan and keys', () => {
  test('single frames: a click pins, , and . step one frame, Escape lets go', { timeout }, async () => {
    const trace = replay('ac-to-dc');
    const page = await open(trace.url);
    const change = firstChange(trace, 'u1_selector');
    await wheelTo(page, change, 200);
    const view = await page.evaluate(() => window.timeline.view());
    assert.ok(view.to - view.from >= 16 * 4 - 1e-6, 'never narrower than a few frames');
    const wide = (await page.evaluate((f) => window.timeline.xOfFrame(f + 1) - window.timeline.xOfFrame(f), change)) > 20;
    assert.ok(wide, 'a frame is many pixels wide');
    await pointAt(page, change);
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(5, 5); // away: the readout stays on the pinned frame
    for (const [key, frame] of [['.', change + 1], ['.', change + 2], [',', change + 1]]) {
      await page.keyboard.press(key);
      await page.waitForFunction((f) => window.timeline.readoutFrame === f, { timeout }, frame);
      const value = await page.$eval('#readout tr[data-column="frame"] td', (td) => td.textContent);
      assert.equal(value, String(frame));
    }
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.timeline.view().pinned === -1, { timeout });
    await page.close();
  });

  test('+ and - halve and double the span; the arrows pan an eighth; drag pans', { timeout }, async () => {
    const trace = replay('dc-to-ac');
    const page = await open(trace.url);
    await page.evaluate(() => window.timeline.setView(20000, 40000));
    await page.waitForFunction(() => window.timeline.view().from === 20000, { timeout });
    const cases = [
      ['+', 25000, 35000],
      ['ArrowRight', 26250, 36250],
      ['ArrowLeft', 25000, 35000],
      ['-', 20000, 40000],
    ];
    for (const [key, from, to] of cases) {
      await page.keyboard.press(key);
      await page.waitForFunction((f) => Math.abs(window.timeline.view().from - f) < 1e-6, { timeout }, from);
      assert.ok(Math.abs((await page.evaluate(() => window.timeline.view().to)) - to) < 1e-6, key);
    }
    const box = await lanesBox(page);
    const plot = await page.$eval('#lanes', (canvas) => canvas.clientWidth - 224);
    await page.mouse.move(box.left + 800, box.top + 400);
    await page.mouse.down();
    await page.mouse.move(box.left + 800 - plot / 4, box.top + 400, { steps: 5 });
    await page.mouse.up();
    const view = await page.evaluate(() => window.timeline.view());
    assert.ok(Math.abs(view.from - 25000) < 50 && Math.abs(view.to - 45000) < 50, `dragged to ${view.from}..${view.to}`);
    await page.close();
  });

  test('two fingers pinch: spread twice as far apart, the span halves around them', { timeout }, async () => {
    const trace = replay('dc-to-ac');
    const page = await open(trace.url);
    await page.setViewport({ width: 1600, height: 1100, hasTouch: true });
    await page.evaluate(() => window.timeline.setView(20000, 40000));
    await page.waitForFunction(() => window.timeline.view().from === 20000 && window.timeline.draws > 1, { timeout });
    const box = await lanesBox(page);
    const plot = await page.$eval('#lanes', (canvas) => canvas.clientWidth - 224);
    const middle = box.left + 200 + plot / 2;
    const touch = await page.createCDPSession();
    const fingers = (apart) => [
      { x: middle - apart, y: box.top + 400, id: 1 },
      { x: middle + apart, y: box.top + 400, id: 2 },
    ];
    await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(100) });
    for (const apart of [125, 150, 175, 200])
      await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(apart) });
    await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForFunction(() => window.timeline.view().to - window.timeline.view().from < 15000, { timeout });
    const view = await page.evaluate(() => window.timeline.view());
    assert.ok(Math.abs(view.to - view.from - 10000) < 100, `span ${view.to - view.from}`);
    assert.ok(Math.abs((view.from + view.to) / 2 - 30000) < 100, `middle ${(view.from + view.to) / 2}`);
    await page.close();
  });

  test('the range selector: a new range dragged over the whole run', { timeout }, async () => {
    const trace = replay('ac-to-dc');
    const page = await open(trace.url);
    const strip = await page.$eval('#overview', (c) => {
      const box = c.getBoundingClientRect();
      return { left: box.left, top: box.top, width: box.width };
    });
    const at = (share) => strip.left + 200 + share * (strip.width - 224);
    // Inside the window (the whole run) drags it; so first zoom out of nothing: a fresh range from outside it.
    await page.evaluate(() => window.timeline.setView(70000, 75000));
    await page.waitForFunction(() => window.timeline.view().from === 70000, { timeout });
    await page.mouse.move(at(0.1), strip.top + 20);
    await page.mouse.down();
    await page.mouse.move(at(0.3), strip.top + 20, { steps: 4 });
    await page.mouse.up();
    const view = await page.evaluate(() => window.timeline.view());
    const whole = Number(trace.rows.at(-1)[2]) + 16 - Number(trace.rows[0][2]);
    const first = Number(trace.rows[0][2]);
    assert.ok(Math.abs(view.from - (first + 0.1 * whole)) < whole / 200, `from ${view.from}`);
    assert.ok(Math.abs(view.to - (first + 0.3 * whole)) < whole / 200, `to ${view.to}`);
    await page.close();
  });
});

describe('the fragment', () => {
  test('without one, the page opens on the run\'s --window', { timeout }, async () => {
    const trace = replay('stuck-unit', ['--window', '60s..75s', '--timeline', join(work, 'window.svg')]);
    const page = await open(trace.url);
    const view = await page.evaluate(() => window.timeline.view());
    assert.deepEqual([view.from, view.to], [60000, 75000]);
    assert.equal(await page.evaluate(() => location.hash), '#from=60.000&to=75.000');
    await page.close();
  });

  test('a view and a pinned frame come back from the link', { timeout }, async () => {
    const trace = replay('stuck-unit');
    const page = await open(trace.url);
    const change = firstChange(trace, 'u2_selector');
    await wheelTo(page, change, 3000);
    await pointAt(page, change);
    await page.mouse.down();
    await page.mouse.up();
    await page.waitForFunction(() => location.hash.includes('frame='), { timeout });
    const hash = await page.evaluate(() => location.hash);
    const view = await page.evaluate(() => window.timeline.view());
    const again = await open(trace.url + hash);
    const back = await again.evaluate(() => window.timeline.view());
    assert.ok(Math.abs(back.from - view.from) <= 0.5 && Math.abs(back.to - view.to) <= 0.5, `${hash}`);
    assert.equal(back.pinned, change);
    assert.equal(await again.$eval('#readout tr[data-column="frame"] td', (td) => td.textContent), String(change));
    assert.equal(await again.evaluate(() => location.hash), hash);
    await page.close();
    await again.close();
  });
});

describe('events and findings', () => {
  test('each mark is a link that zooms to it; the search keeps the matching ones', { timeout }, async () => {
    const trace = replay('stuck-unit');
    const page = await open(trace.url);
    const items = await page.$$eval('#mark-list li', (list) => list.map((li) => li.textContent));
    assert.match(items[0], /unit \d stuck: /, 'the stuck unit first');
    await page.type('#search', 'beacon 703');
    const shown = await page.$$eval('#mark-list li:not([hidden])', (list) => list.map((li) => li.textContent));
    assert.ok(shown.length > 0 && shown.every((text) => text.includes('beacon 703')), shown.join(' | '));
    await page.keyboard.press('Enter');
    const eventFrame = trace.rows.findIndex((row) => row[trace.header.indexOf('events')].includes('beacon 703'));
    await page.waitForFunction((f) => window.timeline.view().pinned === f, { timeout }, eventFrame);
    const view = await page.evaluate(() => window.timeline.view());
    const t = Number(trace.rows[eventFrame][2]);
    assert.ok(view.from < t && t < view.to && view.to - view.from < 10000, 'zoomed to the beacon');
    const readout = await page.$eval('#readout tr[data-column="events"] td', (td) => td.textContent);
    assert.equal(readout, trace.rows[eventFrame][trace.header.indexOf('events')]);
    await page.close();
  });

  test('a click on an event\'s label in the top lane zooms to it', { timeout }, async () => {
    const trace = replay('ac-to-dc');
    const page = await open(trace.url);
    const events = trace.header.indexOf('events');
    const keyFrame = trace.rows.findIndex((row) => row[events].includes('key 7 down'));
    await page.evaluate((t) => window.timeline.setView(t - 3000, t + 3000), Number(trace.rows[keyFrame][2]));
    await page.waitForFunction(() => window.timeline.view().to - window.timeline.view().from === 6000, { timeout });
    const box = await lanesBox(page);
    const x = await page.evaluate((f) => window.timeline.xOfFrame(f), keyFrame);
    await page.mouse.click(box.left + x + 1, box.top + 60); // labels stand at their line unless they crowd
    await page.waitForFunction((f) => window.timeline.view().pinned === f, { timeout }, keyFrame);
    const view = await page.evaluate(() => window.timeline.view());
    assert.ok(Math.abs(view.to - view.from - 4000) < 1, `span ${view.to - view.from}`);
    await page.close();
  });
});

// What `pattern`'s first group matches in an SVG, in order.
function svgTexts(svg, pattern) {
  return [...readFileSync(svg, 'utf8').matchAll(pattern)].map((m) => m[1]);
}

// The colour of the canvas at (x, y), CSS pixels, as [r, g, b].
async function pixel(page, x, y) {
  return page.evaluate(
    (px, py) => {
      const canvas = document.getElementById('lanes');
      const ratio = canvas.width / canvas.clientWidth;
      const [r, g, b] = canvas.getContext('2d').getImageData(Math.floor(px * ratio), Math.floor(py * ratio), 1, 1).data;
      return [r, g, b];
    },
    x,
    y
  );
}

describe('the lanes the SVG draws too', () => {
  test('the Selected lane: DC then AC, each change named at its frame as the SVG names it', { timeout }, async () => {
    const svg = join(work, 'dc-ac-dc.svg');
    const trace = replay('dc-ac-dc', ['--timeline', svg]);
    const changes = svgTexts(svg, />((?:AC|DC): [^<]+)</g);
    assert.deepEqual(changes, ['AC: 704 at 990.0 m', 'DC: 704 at 2010.0 m']);
    const page = await open(trace.url);
    const texts = await page.evaluate(() => window.timeline.texts().map((t) => t.text));
    for (const name of ['Selected', ...changes]) assert.ok(texts.includes(name), `the page shows ${name}`);
    const lane = (await page.evaluate(() => window.timeline.lanes())).find((l) => l.name === 'Selected');
    assert.ok(lane, 'a Selected lane');
    // Its fill: DC before the first change, AC between the two, DC after the second.
    const selected = trace.header.indexOf('selected');
    const time = trace.header.indexOf('time_ms');
    const ac = trace.rows.findIndex((row) => row[selected] === 'AC');
    const dc = trace.rows.findIndex((row, f) => f > ac && row[selected] === 'DC');
    assert.ok(ac > 0 && dc > ac, 'the run goes to AC and back');
    const fillAt = async (f) => pixel(page, await page.evaluate((frame) => window.timeline.xOfFrame(frame), f), lane.top + 7);
    assert.deepEqual(await fillAt(Math.floor(ac / 2)), [0x5b, 0x8f, 0xe6], 'DC before');
    assert.deepEqual(await fillAt(Math.floor((ac + dc) / 2)), [0xf0, 0x8c, 0x00], 'AC between');
    assert.deepEqual(await fillAt(Math.floor((dc + trace.rows.length) / 2)), [0x5b, 0x8f, 0xe6], 'DC after');
    // Zoomed to the first change, its name stands at the frame the system changed.
    const t = Number(trace.rows[ac][time]);
    await page.evaluate((at) => window.timeline.setView(at - 2000, at + 2000), t);
    await page.waitForFunction(() => window.timeline.view().to - window.timeline.view().from === 4000, { timeout });
    await page.evaluate(() => window.timeline.redraw());
    const label = (await page.evaluate(() => window.timeline.texts())).find((l) => l.text === changes[0]);
    assert.ok(label, 'the change is named once zoomed in');
    const edge = await page.evaluate((f) => (window.timeline.xOfFrame(f - 1) + window.timeline.xOfFrame(f)) / 2, ac);
    assert.ok(Math.abs(label.x - 2 - edge) <= 1.5, `named at ${label.x}, the frame begins at ${edge}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('place marks along the location lane, round for the range in view', { timeout }, async () => {
    const trace = replay('dc-to-ac');
    const page = await open(trace.url);
    const lane = (await page.evaluate(() => window.timeline.lanes())).find((l) => l.name === 'Location');
    const marks = async () => {
      await page.evaluate(() => window.timeline.redraw());
      const texts = await page.evaluate(() => window.timeline.texts());
      return texts.filter((t) => t.x === 204 && t.y > lane.top && t.y < lane.top + lane.height && /^[\d.]+ k?m$/.test(t.text)).map((t) => t.text);
    };
    const whole = await marks();
    assert.ok(whole.length >= 2, `marks over the whole run: ${whole}`);
    const location = trace.header.indexOf('location_m');
    const metres = trace.rows.map((row) => Number(row[location]));
    const round = (text) => (text.endsWith(' km') ? parseFloat(text) * 1000 : parseFloat(text));
    for (const text of whole) {
      const value = round(text);
      assert.ok(value > Math.min(...metres) && value < Math.max(...metres), `${text} within the run`);
    }
    // A few seconds of the run: marks a few metres apart, within what the view holds.
    const mid = Math.floor(trace.rows.length / 2);
    const t = Number(trace.rows[mid][trace.header.indexOf('time_ms')]);
    await page.evaluate((at) => window.timeline.setView(at - 3000, at + 3000), t);
    await page.waitForFunction(() => window.timeline.view().to - window.timeline.view().from === 6000, { timeout });
    const zoomed = await marks();
    assert.ok(zoomed.length >= 2, `marks zoomed in: ${zoomed}`);
    const near = metres.slice(Math.max(0, mid - 400), mid + 400);
    for (const text of zoomed) {
      const value = round(text);
      assert.ok(value >= Math.min(...near) && value <= Math.max(...near), `${text} within the view`);
    }
    assert.ok(round(zoomed[1]) - round(zoomed[0]) < round(whole[1]) - round(whole[0]), 'finer once zoomed in');
    await page.close();
  });

  test('a supply taken inside a dead section: the sliver outlined in red and named as in the SVG', { timeout }, async () => {
    const folder = join(work, 'midway');
    mkdirSync(folder, { recursive: true });
    const svg = join(folder, 'midway.svg');
    const html = join(folder, 'midway.html');
    const scenario = join(source, 'examples/dc-ac-dc/dc-ac-dc-midway.scenario');
    execFileSync(pluginHost, ['run', scenario, '--trace', '-', '--timeline', svg, '--html', html, '-q'], { stdio: 'pipe' });
    const named = svgTexts(svg, /class="stuck"[^>]*>([^<]*inside the dead section)</g);
    assert.deepEqual(named, ['unit 1: AC 25000 V inside the dead section', 'unit 1: DC 1600 V inside the dead section']);
    const page = await open(pathToFileURL(html).href);
    const texts = await page.evaluate(() => window.timeline.texts().map((t) => t.text));
    assert.ok(texts.includes(named[0]), `the page shows ${named[0]}`);
    const slivers = await page.evaluate(() => window.timeline.warned());
    assert.equal(slivers.length, named.length);
    const supply = (await page.evaluate(() => window.timeline.lanes())).find((l) => l.name === 'Supply');
    for (const sliver of slivers) {
      assert.ok(sliver.y >= supply.top && sliver.y + sliver.height <= supply.top + supply.height, 'on the supply lane');
      assert.deepEqual(await pixel(page, sliver.x, sliver.y + sliver.height / 2), [0xc6, 0x28, 0x28], 'outlined in red');
    }
    await page.screenshot({ path: join(work, 'warned-whole.png'), fullPage: true });
    // Zoomed in, the sliver is as wide as the time the pantograph had that supply.
    await page.evaluate(() => window.timeline.setView(60000, 66000));
    await page.waitForFunction(() => window.timeline.view().from === 60000, { timeout });
    await page.evaluate(() => window.timeline.redraw());
    const [zoomed] = await page.evaluate(() => window.timeline.warned());
    const near = await page.evaluate(() => window.timeline.texts());
    const name = near.find((t) => t.text === named[0]);
    assert.ok(name && name.x > zoomed.x + zoomed.width, 'named after the sliver');
    const plot = await page.$eval('#lanes', (canvas) => canvas.clientWidth - 224);
    const expected = ((63008 - 62704) / 6000) * plot;
    assert.ok(Math.abs(zoomed.width - expected) < 2, `${zoomed.width} wide, ${expected} expected`);
    assert.ok(Math.abs(zoomed.x - (200 + ((62704 - 60000) / 6000) * plot)) < 2, `from ${zoomed.x}`);
    await page.screenshot({ path: join(work, 'warned-zoomed.png'), fullPage: true });
    // Each warning named, once the view is close enough for its name.
    await page.evaluate(() => window.timeline.setView(118000, 128000));
    await page.waitForFunction(() => window.timeline.view().from === 118000, { timeout });
    await page.evaluate(() => window.timeline.redraw());
    assert.ok((await page.evaluate(() => window.timeline.texts().map((t) => t.text))).includes(named[1]), named[1]);
    assert.equal((await page.evaluate(() => window.timeline.warned())).length, 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('warnings', () => {
  test('a key pressed and released before one frame: the warning links to that frame', { timeout }, async () => {
    const folder = join(work, 'warned');
    mkdirSync(folder, { recursive: true });
    const scenario = join(folder, 'warned.scenario');
    writeFileSync(scenario, 'speed 36km/h\nat 1s key 8 down\nat 1005ms key 8 up\nat 50m power 1\nuntil 3s\n');
    const html = join(folder, 'warned.html');
    execFileSync(pluginHost, ['run', scenario, '--trace', '-', '--timeline', '-', '--html', html, '-q'], { stdio: 'pipe' });
    const page = await open(pathToFileURL(html).href);
    const items = await page.$$eval('#warnings li', (list) => list.map((li) => [li.textContent, li.querySelector('a')?.getAttribute('href') ?? '']));
    assert.equal(items.length, 2, JSON.stringify(items));
    const [pressed, never] = items; // in the order of their lines
    assert.match(never[0], /'power 1' never happens/);
    assert.equal(never[1], '', 'a warning about no frame is no link');
    assert.match(pressed[0], /key 8 is pressed and released before the same frame/);
    await page.click('#warnings a');
    await page.waitForFunction(() => window.timeline.view().pinned >= 0, { timeout });
    const pinned = await page.evaluate(() => window.timeline.view().pinned);
    assert.equal(await page.evaluate((f) => window.timeline.timeOf(f), pinned), 1008, 'the first frame after 1 s');
    await page.close();
  });
});

describe('the page stands alone', () => {
  test('no request beyond the page itself; no script from anywhere else', { timeout }, async () => {
    const trace = replay('four-units');
    requests.length = 0;
    const page = await open(trace.url);
    await wheelTo(page, 100, 5000);
    await pointAt(page, 100);
    assert.deepEqual(requests, [trace.url]);
    const html = readFileSync(trace.html, 'utf8');
    assert.doesNotMatch(html, /<script[^>]+src=|<link[^>]+href=|https?:\/\//);
    await page.close();
  });

  test('a scenario named like markup is text in the page', { timeout }, async () => {
    const folder = join(work, 'named');
    mkdirSync(folder, { recursive: true });
    const name = '<!--<script>&"x".scenario';
    for (const file of ['MainCircuit.ini', 'OLM_CT.ini'])
      copyFileSync(join(source, 'examples/dc-to-ac', file), join(folder, file));
    copyFileSync(join(source, 'examples/dc-to-ac/dc-to-ac.scenario'), join(folder, name));
    const html = join(folder, 'named.html');
    execFileSync(pluginHost, ['run', join(folder, name), '--trace', '-', '--timeline', '-', '--html', html, '-q']);
    const page = await open(pathToFileURL(html).href);
    assert.match(await page.$eval('#title', (h) => h.textContent), /^plugin-host: <!--<script>&"x"\.scenario, /);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
