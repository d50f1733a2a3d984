'use strict';
// The timeline page: the run's data sits in the page as runs of one
// difference per value; every redraw reduces the frames of each pixel to
// their lowest and highest value, so a zoom costs the pixels and the changes
// in view, never the frames.
(function () {
  const data = JSON.parse(document.getElementById('data').textContent);
  const LEFT = 200; // lane names
  const RIGHT = 24;
  const GAP = 8;
  const EVENTS_HEIGHT = 130;
  const AXIS_HEIGHT = 44;
  const TOP = 8;

  // Runs as typed arrays: run r starts at frame start[r] with value first[r]
  // and climbs by step[r] a frame; start has one more entry, the frame count.
  // The page writes a run's first value and step as their differences from
  // what the numeric run before would have gone on with; a blank run is null.
  function decode(runs) {
    const n = runs.length / 3;
    const s = { start: new Float64Array(n + 1), first: new Float64Array(n), step: new Float64Array(n) };
    let at = 0;
    let expected = 0;
    let lastStep = 0;
    for (let r = 0; r < n; ++r) {
      s.start[r] = at;
      at += runs[3 * r];
      if (runs[3 * r + 1] === null) {
        s.first[r] = NaN;
        continue;
      }
      s.first[r] = expected + runs[3 * r + 1];
      s.step[r] = lastStep + runs[3 * r + 2];
      expected = s.first[r] + s.step[r] * runs[3 * r];
      lastStep = s.step[r];
    }
    s.start[n] = at;
    return s;
  }

  // The run that holds frame f.
  function runOf(s, f) {
    let lo = 0;
    let hi = s.first.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (s.start[mid] <= f) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  function valueAt(s, f) {
    const r = runOf(s, f);
    return s.first[r] + s.step[r] * (f - s.start[r]);
  }

  const columns = data.columns.map((c) => Object.assign({ words: null }, c, { s: decode(c.runs) }));
  const series = columns.map((c) => c.s).concat(data.series.map(decode));
  const columnIndex = new Map(columns.map((c, i) => [c.name, i]));
  const frames = data.frames;
  const timeSeries = series[columnIndex.get('time_ms')];
  const locationSeries = series[columnIndex.get('location_m')];
  const timeOf = (f) => valueAt(timeSeries, f);
  const firstTime = frames > 0 ? timeOf(0) : 0;
  const lastTime = frames > 0 ? timeOf(frames - 1) : 1;
  const frameMs = frames > 1 ? (lastTime - firstTime) / (frames - 1) : 16;

  // The first frame at or after time t (frames when none is).
  function frameFrom(t) {
    let lo = 0;
    let hi = frames;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (timeOf(mid) < t) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  // The frame shown at time t: the latest that began at or before it.
  const frameAt = (t) => Math.min(frames - 1, Math.max(0, frameFrom(t + 1e-6) - 1));

  // A value as the trace writes it.
  function fieldText(column, v) {
    if (Number.isNaN(v)) return '';
    if (column.words) return column.words[v];
    if (column.decimals === 0) return String(v);
    const sign = v < 0 ? '-' : '';
    const scale = 10 ** column.decimals;
    const a = Math.abs(v);
    return sign + Math.floor(a / scale) + '.' + String(a % scale).padStart(column.decimals, '0');
  }

  function pad(n, width) {
    return String(n).padStart(width, '0');
  }
  // A time of day, "08:05:30" or with tenths "08:05:30.5"; the hours go round at 24.
  function clockText(ms, tenths) {
    const tenthsOfDay = Math.floor(ms / 100) % (24 * 36000);
    const s = Math.floor(tenthsOfDay / 10);
    const text = pad(Math.floor(s / 3600), 2) + ':' + pad(Math.floor(s / 60) % 60, 2) + ':' + pad(s % 60, 2);
    return tenths ? text + '.' + (tenthsOfDay % 10) : text;
  }
  let clockAxis = data.clock;
  function timeText(ms, digits) {
    if (clockAxis) {
      const text = clockText(ms, digits > 0);
      return digits > 1 ? text + pad(Math.round(ms) % 100, 2) : text;
    }
    return (ms / 1000).toFixed(digits) + ' s';
  }

  function niceStep(span, ticks) {
    const raw = span / ticks;
    const power = 10 ** Math.floor(Math.log10(raw));
    for (const factor of [1, 2, 5, 10]) if (raw <= factor * power) return factor * power;
    return 10 * power;
  }
  // Tenths of a second, or whole seconds, minutes and hours that divide a clock's face.
  function clockStep(span, ticks) {
    const raw = span / ticks;
    for (const step of [0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600])
      if (raw <= step) return step;
    return niceStep(span, ticks);
  }

  // --- The view ---------------------------------------------------------------
  const view = { from: firstTime, to: Math.max(lastTime, firstTime + 1) };
  const fullFrom = firstTime;
  const fullTo = Math.max(lastTime + frameMs, firstTime + 1);
  const leastSpan = Math.max(1, frameMs * 4);
  let pinned = -1; // the frame the readout holds, or -1 to follow the pointer
  let hovered = -1;

  function setView(from, to) {
    let span = Math.min(Math.max(to - from, leastSpan), fullTo - fullFrom);
    from = Math.min(Math.max(from, fullFrom), fullTo - span);
    view.from = from;
    view.to = from + span;
    schedule();
  }
  function zoomAround(t, factor) {
    setView(t - (t - view.from) * factor, t + (view.to - t) * factor);
  }

  // --- Layout -------------------------------------------------------------------
  const canvas = document.getElementById('lanes');
  const context = canvas.getContext('2d');
  const lanes = [];
  let y = TOP + EVENTS_HEIGHT + GAP;
  for (const lane of data.lanes) {
    lanes.push(Object.assign({}, lane, { top: y }));
    y += lane.height + GAP;
  }
  const unitLanes = lanes.filter((l) => l.role === 'unit'); // in unit order
  const axisTop = y;
  const canvasHeight = axisTop + AXIS_HEIGHT;
  let width = 800;
  let plotWidth = 600;

  const xOf = (t) => LEFT + ((t - view.from) / (view.to - view.from)) * plotWidth;
  const timeAtX = (x) => view.from + ((x - LEFT) / plotWidth) * (view.to - view.from);

  function patterns() {
    const made = {};
    const stripes = (ground, stripe, size, ratio) => {
      const tile = document.createElement('canvas');
      tile.width = tile.height = size;
      const c = tile.getContext('2d');
      c.fillStyle = ground;
      c.fillRect(0, 0, size, size);
      c.strokeStyle = stripe;
      c.lineWidth = size * ratio;
      for (const d of [-size, 0, size]) {
        c.beginPath();
        c.moveTo(d, size);
        c.lineTo(d + size, 0);
        c.stroke();
      }
      return context.createPattern(tile, 'repeat');
    };
    made['url(#dead)'] = stripes('rgba(255,255,255,0)', 'rgba(85,85,85,0.35)', 8, 0.35);
    made['url(#blinkAc)'] = stripes('#ffe0b0', '#f08c00', 6, 0.35);
    made['url(#blinkDc)'] = stripes('#cfe0ff', '#2a6fdb', 6, 0.35);
    return made;
  }
  let fills = {};
  const fillOf = (name) => fills[name] || name;

  function resize() {
    width = Math.max(600, Math.floor(canvas.parentElement.clientWidth));
    plotWidth = width - LEFT - RIGHT;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(canvasHeight * ratio);
    canvas.style.height = canvasHeight + 'px';
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    fills = patterns();
    resizeOverview();
    schedule();
  }

  // --- Reducing the frames to pixels --------------------------------------------
  // Pixel p holds frames bounds[p] to bounds[p + 1]; one that holds none shows the frame before.
  function pixelBounds(from, to, pixels) {
    const bounds = new Float64Array(pixels + 1);
    const perPixel = (to - from) / pixels;
    for (let p = 0; p <= pixels; ++p) bounds[p] = frameFrom(from + p * perPixel);
    return bounds;
  }

  // Each pixel's lowest, highest and last value; NaN where it shows nothing.
  function reduce(s, bounds) {
    const pixels = bounds.length - 1;
    const low = new Float64Array(pixels).fill(NaN);
    const high = new Float64Array(pixels).fill(NaN);
    const last = new Float64Array(pixels).fill(NaN);
    if (frames === 0) return { low, high, last };
    let r = runOf(s, Math.max(0, bounds[0] - 1));
    const at = (f) => {
      while (s.start[r + 1] <= f) ++r;
      return s.first[r] + s.step[r] * (f - s.start[r]);
    };
    for (let p = 0; p < pixels; ++p) {
      const a = bounds[p];
      const e = Math.min(bounds[p + 1], frames);
      if (a >= e) {
        if (a > 0 && a <= frames) low[p] = high[p] = last[p] = at(a - 1);
        continue;
      }
      let lo = Infinity;
      let hi = -Infinity;
      for (let f = a; f < e; ) {
        at(f);
        const end = Math.min(e, s.start[r + 1]);
        const v1 = s.first[r] + s.step[r] * (f - s.start[r]);
        const v2 = v1 + s.step[r] * (end - 1 - f);
        if (!Number.isNaN(v1)) {
          lo = Math.min(lo, v1, v2);
          hi = Math.max(hi, v1, v2);
        }
        f = end;
      }
      if (lo <= hi) {
        low[p] = lo;
        high[p] = hi;
      }
      last[p] = at(e - 1);
    }
    return { low, high, last };
  }

  // Runs of one value in `values`: calls draw(begin, end, value) for each.
  function eachRun(values, draw) {
    let begin = 0;
    for (let p = 1; p <= values.length; ++p) {
      if (p < values.length && (values[p] === values[begin] || (Number.isNaN(values[p]) && Number.isNaN(values[begin]))))
        continue;
      draw(begin, p, values[begin]);
      begin = p;
    }
  }

  let drawnTexts = []; // [text, x, y] of the redraw, for the tests
  function text(content, x, y, options) {
    drawnTexts.push([content, x, y]);
    context.font = options.font || '11px "DejaVu Sans", Arial, sans-serif';
    context.textAlign = options.align || 'left';
    if (options.halo) {
      context.lineWidth = 3;
      context.strokeStyle = 'rgba(255,255,255,0.85)';
      context.strokeText(content, x, y);
    }
    context.fillStyle = options.colour || '#111';
    context.fillText(content, x, y);
  }

  // --- Drawing the lanes --------------------------------------------------------
  function drawStates(row, top, values) {
    // The usual state first, the notable ones over it at least 3 px wide.
    for (const notable of [false, true]) {
      eachRun(values, (begin, end, v) => {
        if (Number.isNaN(v) || v > 0 !== notable) return;
        const fill = row.fills[v];
        if (fill === 'none') return;
        const w = notable ? Math.max(3, end - begin) : end - begin;
        context.fillStyle = fillOf(fill);
        context.fillRect(LEFT + begin, top, w, row.height);
        const name = row.kind === 'hatch' ? '' : row.names[v];
        if (name && row.height >= 14 && w > 7 * name.length)
          text(name, LEFT + begin + 4, top + row.height / 2 + 4, { halo: true });
      });
    }
  }

  function drawHatch(row, top, values) {
    let labelsEnd = 0;
    eachRun(values, (begin, end, v) => {
      if (Number.isNaN(v) || v <= 0) return;
      context.fillStyle = fills['url(#dead)'];
      context.fillRect(LEFT + begin, top, Math.max(3, end - begin), row.height);
      const x = LEFT + begin;
      if (x >= labelsEnd) {
        text(row.names[v], x, top - 3, { halo: true });
        labelsEnd = x + 7 * row.names[v].length + 4;
      }
    });
  }

  // A line through each pixel's lowest and highest value; a row that fits its
  // scale to the view (the location) spans what the view holds.
  function drawLine(row, top, reduced, column) {
    const { low, high } = reduced;
    const scale = 10 ** (column ? column.decimals : 0);
    let bottom = row.low;
    let ceiling = row.high;
    if (row.fit) {
      bottom = Infinity;
      ceiling = -Infinity;
      for (let p = 0; p < low.length; ++p) {
        if (Number.isNaN(low[p])) continue;
        bottom = Math.min(bottom, low[p] / scale);
        ceiling = Math.max(ceiling, high[p] / scale);
      }
      if (!(bottom <= ceiling)) [bottom, ceiling] = [row.low, row.high];
      if (ceiling - bottom < 1) ceiling = bottom + 1;
    }
    const y = (v) => {
      const share = ceiling > bottom ? (v / scale - bottom) / (ceiling - bottom) : 0;
      return top + row.height - 2 - share * (row.height - 4);
    };
    if (row.fit) drawPlaceMarks(bottom, ceiling, (v) => y(v * scale));
    context.beginPath();
    let started = false;
    for (let p = 0; p < low.length; ++p) {
      if (Number.isNaN(low[p])) continue;
      const x = LEFT + p + 0.5;
      if (!started) context.moveTo(x, y(low[p]));
      else context.lineTo(x, y(low[p]));
      context.lineTo(x, y(high[p]));
      started = true;
    }
    context.strokeStyle = row.stroke;
    context.lineWidth = 1.5;
    context.stroke();
    const font = '10px "DejaVu Sans", Arial, sans-serif';
    const digits = ceiling - bottom < 10 ? 1 : 0;
    text(ceiling.toFixed(digits), LEFT - 6, top + 10, { align: 'right', colour: '#555', font });
    text(bottom.toFixed(digits), LEFT - 6, top + row.height - 2, { align: 'right', colour: '#555', font });
  }

  // Round places between the scale's ends as the view holds them, a faint line
  // across the plot each; in kilometres once the step is one or more.
  function drawPlaceMarks(bottom, ceiling, y) {
    const step = niceStep(ceiling - bottom, 5);
    const span = ceiling - bottom;
    for (let k = Math.ceil(bottom / step); k * step <= ceiling; ++k) {
      const value = k * step;
      if (value - bottom < 0.1 * span || ceiling - value < 0.1 * span) continue;
      const label = step >= 1000 ? +(value / 1000).toPrecision(12) + ' km' : +value.toPrecision(12) + ' m';
      const at = Math.round(y(value)) + 0.5;
      context.strokeStyle = 'rgba(0,0,0,0.12)';
      context.lineWidth = 1;
      context.beginPath();
      context.moveTo(LEFT, at);
      context.lineTo(LEFT + plotWidth, at);
      context.stroke();
      text(label, LEFT + 4, at - 2, { halo: true });
    }
  }

  // The supplies taken inside a dead section: outlined in red and named after
  // the sliver, or before it where the plot ends too soon; a name that would
  // cover the one before waits for a closer view.
  let warned = []; // [x, y, width, height] of each as last drawn, for the tests
  // A warned span's left edge and width in the view, at least 3 wide.
  function sliver(from, to) {
    const x0 = Math.max(LEFT, xOf(from));
    return [x0, Math.max(3, Math.min(LEFT + plotWidth, xOf(to)) - x0)];
  }
  function drawWarnings(row, top) {
    const bold = 'bold 11px "DejaVu Sans", Arial, sans-serif';
    let labelsEnd = -Infinity;
    for (const [from, to, label] of row.warnings) {
      if (to < view.from || from > view.to) continue;
      const [x0, w] = sliver(from, to);
      context.strokeStyle = '#c62828';
      context.lineWidth = 2;
      context.strokeRect(x0, top, w, row.height);
      warned.push([x0, top, w, row.height]);
      const fits = x0 + w + 4 + 7 * label.length <= LEFT + plotWidth;
      const at = fits ? x0 + w + 4 : x0 - 4;
      const begins = fits ? at : at - 7 * label.length;
      if (begins < labelsEnd) continue;
      labelsEnd = begins + 7 * label.length;
      text(label, at, top + row.height / 2 + 4, { halo: true, colour: '#c62828', font: bold, align: fits ? 'left' : 'right' });
    }
  }

  // Where a warning's label stands on a row: a supply's own name there would lie under it.
  function warningSpans(row) {
    return (row.warnings || []).map(([from, to, label]) => {
      const [x0, w] = sliver(from, to);
      return [x0 - 1, x0 + w + 7 * label.length];
    });
  }

  // Each change of the selected system ticked from the lane's top and named
  // below it where the name has room.
  function drawChanges(row, top, laneTop) {
    let labelsEnd = 0;
    context.save();
    context.beginPath();
    context.rect(LEFT, laneTop, plotWidth, top + row.height - laneTop);
    context.clip();
    for (const [time, label] of row.changes) {
      if (time < view.from || time > view.to) continue;
      const x = Math.round(xOf(time)) + 0.5;
      context.strokeStyle = '#222';
      context.lineWidth = 1;
      context.beginPath();
      context.moveTo(x, laneTop);
      context.lineTo(x, top + 4);
      context.stroke();
      if (x < labelsEnd) continue;
      text(label, x + 2, top + 11, { halo: true });
      labelsEnd = x + 7 * label.length + 6;
    }
    context.restore();
  }

  function drawBand(row, top, values) {
    eachRun(values, (begin, end, v) => {
      if (Number.isNaN(v)) return;
      const w = end - begin;
      context.fillStyle = row.fills[v];
      context.fillRect(LEFT + begin, top, w, row.height);
      context.strokeStyle = '#fff';
      context.lineWidth = 0.5;
      context.strokeRect(LEFT + begin, top, w, row.height);
      const label = row.texts[v];
      if (w > 7 * label.length) text(label, LEFT + begin + 3, top + row.height / 2 + 4, { halo: true });
    });
  }

  // Each stretch of one supply named with its highest voltage, where the name fits.
  function drawSupplyLabels(row, top) {
    const covered = warningSpans(row);
    for (const [from, to, label] of row.labels) {
      const x0 = Math.max(LEFT, xOf(timeOf(from)));
      const x1 = Math.min(LEFT + plotWidth, xOf(timeOf(to)));
      if (covered.some(([a, b]) => x0 >= a && x0 <= b)) continue;
      if (x1 - x0 > 7 * label.length)
        text(label, x0 + 4, top + Math.min(14, row.height / 2 + 4) - 3, { halo: true });
    }
  }

  function drawStuck() {
    for (const held of data.stuck) {
      const lane = unitLanes[held.unit];
      if (!lane) continue;
      const x0 = Math.max(LEFT, xOf(timeOf(held.from)));
      const x1 = Math.min(LEFT + plotWidth, xOf(timeOf(held.to)));
      if (x1 < LEFT || x0 > LEFT + plotWidth) continue;
      const w = Math.max(3, x1 - x0);
      context.fillStyle = '#f6c1c1';
      context.fillRect(x0, lane.top + 42, w, 14);
      context.strokeStyle = '#c62828';
      context.lineWidth = 2;
      context.strokeRect(x0, lane.top, w, lane.height);
      text('stuck: ' + held.label, x0 + 4, lane.top + 53, {
        halo: true,
        colour: '#c62828',
        font: 'bold 11px "DejaVu Sans", Arial, sans-serif',
      });
    }
  }

  // Each event a dashed line through the lanes and its label standing in the top lane,
  // moved right where labels crowd, and left out once it would stand far from its line.
  let labelled = []; // [x of the label, event] as last drawn, for a click on one
  function drawEvents() {
    const foot = TOP + EVENTS_HEIGHT - 18;
    let nextFree = 0;
    labelled = [];
    context.save();
    context.beginPath();
    context.rect(LEFT, 0, plotWidth + RIGHT, canvasHeight);
    context.clip();
    for (const [frame, colour, label] of data.events) {
      const t = timeOf(frame);
      if (t < view.from || t > view.to) continue;
      const x = xOf(t);
      const labelX = Math.max(x, nextFree);
      const near = labelX - x < 120;
      context.strokeStyle = colour;
      context.globalAlpha = 0.55;
      context.setLineDash([4, 3]);
      context.lineWidth = 1;
      context.beginPath();
      context.moveTo(near ? labelX : x, near ? foot : TOP + EVENTS_HEIGHT);
      context.lineTo(x, TOP + EVENTS_HEIGHT);
      context.lineTo(x, axisTop);
      context.stroke();
      context.setLineDash([]);
      context.globalAlpha = 1;
      if (!near) continue;
      nextFree = labelX + 11;
      labelled.push([labelX + 3.5, frame]);
      const full = timeText(t, 2) + ' ' + label;
      context.save();
      context.translate(labelX + 3.5, foot - 2);
      context.rotate(-Math.PI / 2);
      text(full.length > 22 ? full.slice(0, 21) + '~' : full, 0, 0, {
        colour,
        font: '10px "DejaVu Sans Mono", monospace',
      });
      context.restore();
    }
    // A warning about a frame: a red wedge at the top of the lane.
    context.fillStyle = '#c62828';
    for (const [, frame] of data.warnings) {
      const t = frame >= 0 ? timeOf(frame) : NaN;
      if (!(t >= view.from && t <= view.to)) continue;
      const x = xOf(t);
      context.beginPath();
      context.moveTo(x - 5, TOP);
      context.lineTo(x + 5, TOP);
      context.lineTo(x, TOP + 8);
      context.fill();
    }
    context.restore();
  }

  function laneName(lane) {
    const bold = 'bold 13px "DejaVu Sans", Arial, sans-serif';
    const mid = lane.top + lane.height / 2;
    text(lane.name, 12, mid - (lane.detail ? 2 : -4), { font: bold, colour: '#222' });
    if (lane.detail) text(lane.detail, 12, mid + 11, { colour: '#555' });
    context.strokeStyle = '#999';
    context.lineWidth = 1;
    context.strokeRect(LEFT + 0.5, lane.top + 0.5, plotWidth - 1, lane.height - 1);
  }

  function drawAxis() {
    const span = (view.to - view.from) / 1000;
    const ticks = Math.max(2, Math.floor(plotWidth / 120));
    const step = clockAxis ? clockStep(span, ticks) : niceStep(span, ticks);
    const digits = step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
    const from = view.from / 1000;
    const font = '11px "DejaVu Sans", Arial, sans-serif';
    const locationColumn = columns[columnIndex.get('location_m')];
    for (let k = Math.ceil(from / step); k * step <= from + span + 1e-9; ++k) {
      const ms = k * step * 1000;
      const x = xOf(ms);
      context.strokeStyle = 'rgba(0,0,0,0.12)';
      context.lineWidth = 1;
      context.beginPath();
      context.moveTo(x, TOP + EVENTS_HEIGHT + GAP);
      context.lineTo(x, axisTop + 4);
      context.stroke();
      text(timeText(ms, digits), x, axisTop + 16, { align: 'center', colour: '#333', font });
      if (frames > 0) {
        const metres = valueAt(locationSeries, frameAt(ms)) / 10 ** locationColumn.decimals;
        text(metres.toFixed(span < 5 ? 1 : 0) + ' m', x, axisTop + 32, { align: 'center', colour: '#777', font });
      }
    }
    const bold = 'bold 13px "DejaVu Sans", Arial, sans-serif';
    const caption = clockAxis === data.clock ? data.timeCaption : clockAxis ? 'time of day' : 'time';
    text(caption, 12, axisTop + 16, { font: bold, colour: '#222' });
    text('location', 12, axisTop + 32, { font: bold, colour: '#777' });
  }

  function drawCursor() {
    const f = pinned >= 0 ? pinned : hovered;
    if (f < 0) return;
    const t0 = timeOf(f);
    const t1 = f + 1 < frames ? timeOf(f + 1) : t0 + frameMs;
    const x0 = xOf(t0);
    const w = Math.max(1, xOf(t1) - x0);
    if (x0 + w < LEFT || x0 > LEFT + plotWidth) return;
    context.fillStyle = pinned >= 0 ? 'rgba(198,40,40,0.18)' : 'rgba(0,0,0,0.10)';
    context.fillRect(x0, TOP + EVENTS_HEIGHT, w, axisTop - TOP - EVENTS_HEIGHT);
    context.fillStyle = pinned >= 0 ? '#c62828' : '#333';
    context.fillRect(x0, TOP + EVENTS_HEIGHT, 1, axisTop - TOP - EVENTS_HEIGHT);
  }

  // One redraw: every lane reduced at the view's resolution.
  function draw() {
    const began = performance.now();
    context.fillStyle = '#fff';
    context.fillRect(0, 0, width, canvasHeight);
    drawnTexts = [];
    warned = [];
    const pixels = Math.max(1, Math.floor(plotWidth));
    const bounds = pixelBounds(view.from, view.to, pixels);
    const events = { top: TOP, height: EVENTS_HEIGHT, name: data.eventsLane, detail: data.eventsDetail };
    laneName(events);
    drawAxis();
    for (const lane of lanes) {
      laneName(lane);
      for (const row of lane.rows) {
        const top = lane.top + row.top;
        if (row.kind === 'changes') {
          drawChanges(row, top, lane.top);
          continue;
        }
        const reduced = reduce(series[row.series], bounds);
        if (row.kind === 'states') drawStates(row, top, reduced.high);
        else if (row.kind === 'hatch') drawHatch(row, top, reduced.high);
        else if (row.kind === 'band') drawBand(row, top, reduced.last);
        else if (row.kind === 'line') drawLine(row, top, reduced, columns[row.series]);
        if (row.labels) drawSupplyLabels(row, top);
        if (row.number)
          text(String(row.number), LEFT - 6, top + row.height / 2 + 4, { align: 'right', colour: '#555', font: '10px sans-serif' });
      }
      for (const row of lane.rows) if (row.warnings) drawWarnings(row, lane.top + row.top);
    }
    drawStuck();
    drawEvents();
    drawCursor();
    drawOverview();
    document.getElementById('range').textContent =
      timeText(view.from, 3) + ' to ' + timeText(view.to, 3) + ' (' + ((view.to - view.from) / 1000).toFixed(3) + ' s)';
    api.lastDrawMs = performance.now() - began;
    ++api.draws;
  }

  let pending = false;
  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      draw();
      writeFragment();
      showReadout();
    });
  }

  // --- The overview: the whole run and the view's window over it -----------------
  const overview = document.getElementById('overview');
  const overviewContext = overview.getContext('2d', { willReadFrequently: true });
  let overviewImage = null;
  let overviewWidth = 600;
  const OVERVIEW_HEIGHT = 56;
  const overviewX = (t) => LEFT + ((t - fullFrom) / (fullTo - fullFrom)) * (overviewWidth - LEFT - RIGHT);
  const overviewTime = (x) => fullFrom + ((x - LEFT) / (overviewWidth - LEFT - RIGHT)) * (fullTo - fullFrom);

  function resizeOverview() {
    overviewWidth = Math.max(600, Math.floor(overview.parentElement.clientWidth - 24));
    overview.width = overviewWidth;
    overview.height = OVERVIEW_HEIGHT;
    overviewImage = null;
  }

  // The supply rows and the location of the whole run, drawn once.
  function overviewPicture() {
    const c = overviewContext;
    c.fillStyle = '#fff';
    c.fillRect(0, 0, overviewWidth, OVERVIEW_HEIGHT);
    const pixels = overviewWidth - LEFT - RIGHT;
    const bounds = pixelBounds(fullFrom, fullTo, pixels);
    const supply = lanes.find((l) => l.role === 'supply');
    const rows = supply ? supply.rows.filter((r) => r.kind === 'states' && r.fills.length === 3) : [];
    const rowHeight = Math.min(12, 36 / Math.max(1, rows.length));
    rows.forEach((row, i) => {
      const values = reduce(series[row.series], bounds).high;
      eachRun(values, (begin, end, v) => {
        if (Number.isNaN(v)) return;
        c.fillStyle = row.fills[v];
        c.fillRect(LEFT + begin, 4 + i * rowHeight, end - begin, rowHeight);
      });
    });
    const location = lanes.find((l) => l.role === 'location').rows[0];
    const reduced = reduce(locationSeries, bounds);
    const scale = 10 ** columns[columnIndex.get('location_m')].decimals;
    const yOf = (v) => OVERVIEW_HEIGHT - 4 - ((v / scale - location.low) / (location.high - location.low || 1)) * 14;
    c.beginPath();
    for (let p = 0; p < pixels; ++p) {
      if (Number.isNaN(reduced.low[p])) continue;
      c.lineTo(LEFT + p, yOf(reduced.low[p]));
      c.lineTo(LEFT + p, yOf(reduced.high[p]));
    }
    c.strokeStyle = '#111';
    c.lineWidth = 1;
    c.stroke();
    c.strokeStyle = '#999';
    c.strokeRect(LEFT + 0.5, 0.5, pixels - 1, OVERVIEW_HEIGHT - 1);
    c.font = 'bold 13px "DejaVu Sans", Arial, sans-serif';
    c.fillStyle = '#222';
    c.fillText('Whole run', 12, 24);
    c.font = '11px "DejaVu Sans", Arial, sans-serif';
    c.fillStyle = '#555';
    c.fillText('supply and location', 12, 38);
    return c.getImageData(0, 0, overviewWidth, OVERVIEW_HEIGHT);
  }

  function drawOverview() {
    if (!overviewImage) overviewImage = overviewPicture();
    overviewContext.putImageData(overviewImage, 0, 0);
    const x0 = overviewX(view.from);
    const x1 = Math.max(x0 + 2, overviewX(view.to));
    overviewContext.fillStyle = 'rgba(30,90,200,0.18)';
    overviewContext.fillRect(x0, 0, x1 - x0, OVERVIEW_HEIGHT);
    overviewContext.strokeStyle = '#1f5fbf';
    overviewContext.lineWidth = 2;
    overviewContext.strokeRect(x0, 1, x1 - x0, OVERVIEW_HEIGHT - 2);
  }

  function overviewPointer(event) {
    const box = overview.getBoundingClientRect();
    return ((event.clientX - box.left) / box.width) * overviewWidth;
  }
  overview.addEventListener('pointerdown', (event) => {
    const x = overviewPointer(event);
    const x0 = overviewX(view.from);
    const x1 = overviewX(view.to);
    const startFrom = view.from;
    const startTo = view.to;
    const startTime = overviewTime(x);
    let mode = 'select';
    if (Math.abs(x - x0) < 5) mode = 'from';
    else if (Math.abs(x - x1) < 5) mode = 'to';
    else if (x > x0 && x < x1) mode = 'move';
    overview.setPointerCapture(event.pointerId);
    const move = (e) => {
      const t = overviewTime(overviewPointer(e));
      if (mode === 'move') setView(startFrom + t - startTime, startTo + t - startTime);
      else if (mode === 'from') setView(Math.min(t, startTo - leastSpan), startTo);
      else if (mode === 'to') setView(startFrom, Math.max(t, startFrom + leastSpan));
      else setView(Math.min(t, startTime), Math.max(t, startTime));
    };
    const up = () => {
      overview.removeEventListener('pointermove', move);
      overview.removeEventListener('pointerup', up);
    };
    overview.addEventListener('pointermove', move);
    overview.addEventListener('pointerup', up);
  });

  // --- The readout ---------------------------------------------------------------
  const readout = document.getElementById('readout');
  const groups = [
    ['Frame', (n) => ['frame', 'run', 'time_ms', 'location_m', 'speed_kmh', 'delta_ms'].includes(n)],
    ['Handles in', (n) => n.endsWith('_in')],
    ['Handles out', (n) => n.endsWith('_out')],
    ['Panel the module writes', (n) => /_\d+$/.test(n)],
    ['Route and events', (n) => n === 'dead_units' || n === 'events'],
    ['Train', (n) => n === 'selected'],
    ...[1, 2, 3, 4].map((u) => ['Unit ' + u, (n) => n.startsWith('u' + u + '_')]),
    ['Further panel indices', (n) => n.startsWith('panel_')],
  ];
  const cells = [];
  let summary = null;
  (function buildReadout() {
    const placed = new Set();
    const head = document.createElement('tbody');
    summary = document.createElement('tr');
    summary.className = 'group';
    summary.innerHTML = '<th colspan="2"></th>';
    head.appendChild(summary);
    readout.appendChild(head);
    for (const [title, belongs] of groups) {
      const body = document.createElement('tbody');
      columns.forEach((column, i) => {
        if (placed.has(i) || !belongs(column.name)) return;
        placed.add(i);
        const row = document.createElement('tr');
        row.dataset.column = column.name;
        const th = document.createElement('th');
        th.textContent = column.name;
        const td = document.createElement('td');
        row.append(th, td);
        body.appendChild(row);
        cells.push({ column, s: series[i], row, td });
      });
      if (!body.children.length) continue;
      const heading = document.createElement('tr');
      heading.className = 'group';
      heading.innerHTML = '<th colspan="2"></th>';
      heading.firstChild.textContent = title;
      body.insertBefore(heading, body.firstChild);
      readout.appendChild(body);
    }
  })();

  function showReadout() {
    const f = pinned >= 0 ? pinned : hovered;
    document.getElementById('unpin').hidden = pinned < 0;
    document.getElementById('readout-state').textContent =
      pinned >= 0 ? 'pinned frame' : hovered >= 0 ? 'frame under the pointer' : 'point at a frame';
    if (f < 0 || frames === 0) return;
    const t = timeOf(f);
    summary.firstChild.textContent =
      'frame ' + f + ', ' + timeText(t, 3) + ', ' + fieldText(columns[columnIndex.get('location_m')], valueAt(locationSeries, f)) + ' m';
    for (const cell of cells) {
      const v = valueAt(cell.s, f);
      cell.td.textContent = fieldText(cell.column, v);
      const before = f > 0 ? valueAt(cell.s, f - 1) : v;
      cell.row.classList.toggle('changed', !(before === v || (Number.isNaN(before) && Number.isNaN(v))));
    }
    api.readoutFrame = f;
  }

  // --- Pointer and keys --------------------------------------------------------------
  function plotX(event) {
    return event.clientX - canvas.getBoundingClientRect().left;
  }
  function frameUnder(x) {
    if (x < LEFT || x > LEFT + plotWidth || frames === 0) return -1;
    return frameAt(timeAtX(x));
  }
  let drag = null;
  // Two fingers on a touch screen pinch: the span follows the distance between them.
  const touches = new Map();
  let pinch = null;
  canvas.addEventListener('pointerdown', (event) => {
    drag = { x: plotX(event), from: view.from, to: view.to, moved: false };
    canvas.setPointerCapture(event.pointerId);
    if (event.pointerType !== 'touch') return;
    touches.set(event.pointerId, plotX(event));
    if (touches.size === 2) {
      const [a, b] = [...touches.values()];
      pinch = { distance: Math.abs(a - b) || 1, at: timeAtX((a + b) / 2), from: view.from, to: view.to };
      drag = null;
    }
  });
  const endTouch = (event) => {
    touches.delete(event.pointerId);
    if (touches.size < 2) pinch = null;
  };
  canvas.addEventListener('pointercancel', endTouch);
  canvas.addEventListener('pointermove', (event) => {
    const x = plotX(event);
    if (pinch && touches.has(event.pointerId)) {
      touches.set(event.pointerId, x);
      const [a, b] = [...touches.values()];
      const factor = pinch.distance / (Math.abs(a - b) || 1);
      setView(pinch.at - (pinch.at - pinch.from) * factor, pinch.at + (pinch.to - pinch.at) * factor);
      return;
    }
    if (drag) {
      const dx = x - drag.x;
      if (Math.abs(dx) > 3) drag.moved = true;
      if (drag.moved) {
        canvas.classList.add('dragging');
        const dt = (dx / plotWidth) * (drag.to - drag.from);
        setView(drag.from - dt, drag.to - dt);
      }
    }
    const f = frameUnder(x);
    if (f !== hovered) {
      hovered = f;
      schedule();
    }
  });
  canvas.addEventListener('pointerup', (event) => {
    endTouch(event);
    const y = event.clientY - canvas.getBoundingClientRect().top;
    const label = y < TOP + EVENTS_HEIGHT && labelled.find(([x]) => Math.abs(x - plotX(event)) <= 5);
    if (drag && !drag.moved && label) {
      location.hash = markLink(label[1], -1); // a click on an event's label zooms to it
    } else if (drag && !drag.moved) {
      const f = frameUnder(plotX(event));
      pinned = f === pinned ? -1 : f;
      schedule();
    }
    drag = null;
    canvas.classList.remove('dragging');
  });
  canvas.addEventListener('pointerleave', () => {
    if (hovered !== -1) {
      hovered = -1;
      schedule();
    }
  });
  canvas.addEventListener(
    'wheel',
    (event) => {
      event.preventDefault();
      const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? 400 : 1;
      if (Math.abs(event.deltaX) > Math.abs(event.deltaY) || event.shiftKey) {
        const d = ((event.shiftKey ? event.deltaY : event.deltaX) * unit) / plotWidth;
        setView(view.from + d * (view.to - view.from), view.to + d * (view.to - view.from));
        return;
      }
      const x = Math.min(Math.max(plotX(event), LEFT), LEFT + plotWidth);
      zoomAround(timeAtX(x), Math.exp((event.deltaY * unit) / 400));
    },
    { passive: false }
  );

  // The frame a key works on: the pinned one, else the one under the pointer.
  function stepFrame(by) {
    const from = pinned >= 0 ? pinned : hovered >= 0 ? hovered : frameAt((view.from + view.to) / 2);
    pinned = Math.min(frames - 1, Math.max(0, from + by));
    const t = timeOf(pinned);
    const span = view.to - view.from;
    if (t < view.from || t >= view.to) setView(t - span / 2, t + span / 2);
    schedule();
  }
  function centre() {
    const f = pinned >= 0 ? pinned : hovered;
    return f >= 0 ? timeOf(f) : (view.from + view.to) / 2;
  }
  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement || event.ctrlKey || event.metaKey || event.altKey) return;
    const span = view.to - view.from;
    const keys = {
      '+': () => zoomAround(centre(), 0.5),
      '=': () => zoomAround(centre(), 0.5),
      '-': () => zoomAround(centre(), 2),
      _: () => zoomAround(centre(), 2),
      ArrowLeft: () => setView(view.from - span / 8, view.to - span / 8),
      ArrowRight: () => setView(view.from + span / 8, view.to + span / 8),
      0: () => setView(fullFrom, fullTo),
      ',': () => stepFrame(-1),
      '.': () => stepFrame(1),
      Escape: () => {
        pinned = -1;
        schedule();
      },
    };
    if (!keys[event.key]) return;
    event.preventDefault();
    keys[event.key]();
  });
  document.getElementById('zoom-in').onclick = () => zoomAround((view.from + view.to) / 2, 0.5);
  document.getElementById('zoom-out').onclick = () => zoomAround((view.from + view.to) / 2, 2);
  document.getElementById('whole').onclick = () => setView(fullFrom, fullTo);
  document.getElementById('unpin').onclick = () => {
    pinned = -1;
    schedule();
  };
  const axisChoice = document.getElementById('axis');
  axisChoice.value = clockAxis ? 'clock' : 'seconds';
  axisChoice.onchange = () => {
    clockAxis = axisChoice.value === 'clock';
    overviewImage = null;
    schedule();
  };

  // --- The fragment: the view and the pinned frame, for a link to the moment -----------
  function fragment(from, to, frame) {
    let text = '#from=' + (from / 1000).toFixed(3) + '&to=' + (to / 1000).toFixed(3);
    if (frame >= 0) text += '&frame=' + frame;
    return text;
  }
  let written = '';
  function writeFragment() {
    const text = fragment(view.from, view.to, pinned);
    if (text === written) return;
    written = text;
    history.replaceState(null, '', text);
  }
  function readFragment() {
    const fields = new URLSearchParams(location.hash.slice(1));
    const from = parseFloat(fields.get('from'));
    const to = parseFloat(fields.get('to'));
    if (Number.isFinite(from) && Number.isFinite(to) && to > from) setView(from * 1000, to * 1000);
    else if (data.window) setView(data.window[0], data.window[1]); // the run's --window
    const frame = parseInt(fields.get('frame'), 10);
    pinned = Number.isInteger(frame) && frame >= 0 && frame < frames ? frame : -1;
    schedule();
  }
  window.addEventListener('hashchange', () => {
    if (location.hash !== written) readFragment();
  });

  // --- Events and findings: each a link that zooms to it ---------------------------------
  const list = document.getElementById('mark-list');
  // A view of a few seconds around frame `frame` (to frame `to`, if not -1), the frame pinned.
  function markLink(frame, to) {
    const t = timeOf(frame);
    const end = to >= 0 ? timeOf(to) : t;
    const margin = Math.max(2000, (end - t) * 0.25);
    return fragment(t - margin, end + margin, frame);
  }
  function markItem(kind, colour, frame, to, label) {
    const item = document.createElement('li');
    item.className = kind;
    const link = document.createElement('a');
    link.style.color = colour;
    const t = timeOf(frame);
    link.href = markLink(frame, to);
    link.textContent = timeText(t, 3) + '  ' + label;
    item.dataset.search = (kind + ' ' + label).toLowerCase();
    item.appendChild(link);
    list.appendChild(item);
  }
  if (frames > 0) {
    for (const held of data.stuck)
      markItem('stuck', '#c62828', held.from, held.to, 'unit ' + (held.unit + 1) + ' stuck: ' + held.label + (held.why ? ' \u2014 ' + held.why : ''));
    for (const [frame, colour, label] of data.events) markItem('event', colour, frame, -1, label);
  }
  // A warning about one frame (a key pressed and released before it) is a link to it, as a mark is.
  const warnings = document.getElementById('warnings');
  for (const [warning, frame] of data.warnings) {
    const item = document.createElement('li');
    const text = frames > 0 && frame >= 0 ? document.createElement('a') : item;
    text.textContent = 'warning: ' + warning;
    if (text !== item) {
      text.href = markLink(frame, -1);
      item.appendChild(text);
    }
    warnings.appendChild(item);
  }
  const search = document.getElementById('search');
  search.addEventListener('input', () => {
    const words = search.value.toLowerCase().split(/\s+/).filter(Boolean);
    for (const item of list.children) item.hidden = !words.every((w) => item.dataset.search.includes(w));
  });
  search.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    const first = Array.from(list.children).find((item) => !item.hidden);
    if (first) location.hash = first.firstChild.getAttribute('href');
  });

  // --- For the tests and the benchmark ----------------------------------------------------
  const api = {
    draws: 0,
    lastDrawMs: 0,
    readoutFrame: -1,
    lanes: () => lanes.map((l) => ({ name: l.name, top: l.top, height: l.height })),
    texts: () => drawnTexts.map(([content, x, y]) => ({ text: content, x, y })),
    warned: () => warned.map(([x, y, w, h]) => ({ x, y, width: w, height: h })),
    view: () => ({ from: view.from, to: view.to, pinned }),
    setView,
    // The page x, in CSS pixels from the canvas's left, of the middle of frame f as the view shows it.
    xOfFrame: (f) => {
      const t0 = timeOf(f);
      const t1 = f + 1 < frames ? timeOf(f + 1) : t0 + frameMs;
      return (xOf(t0) + xOf(t1)) / 2;
    },
    timeOf,
    redraw: () => {
      draw();
      return api.lastDrawMs;
    },
  };
  window.timeline = api;

  document.getElementById('title').textContent = data.title;
  document.getElementById('note').textContent = data.unitsNote;
  document.title = data.title;
  window.addEventListener('resize', resize);
  resize();
  readFragment();
})();
