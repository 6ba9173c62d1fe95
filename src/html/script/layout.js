// Colours and layout: which fill each rectangle takes, and where it stands.

// ---- colours ----
const dark = window.matchMedia("(prefers-color-scheme: dark)");
let gross = 1;
if (delta) {
  let sum = 0;
  for (let i = 0; i < n; ++i) if (kids[i] === 0) sum += Math.abs(delta[i]);
  gross = sum > 0 ? sum : 1;
}
function hueOf(branch) {
  return (205 + branch * 137.508) % 360;
}
// The relative luminance of an HSL colour (WCAG 2).
function luminance(h, s, l) {
  s /= 100;
  l /= 100;
  const a = s * Math.min(l, 1 - l);
  const channel = (k) => {
    const c = l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const at = (m) => channel((m + h / 30) % 12);
  return 0.2126 * at(0) + 0.7152 * at(8) + 0.0722 * at(4);
}
const TEXT_DARK = "#141414"; // luminance 0.007
const TEXT_LIGHT = "#f2f2f2"; // luminance 0.888
const fills = new Map();
// An HSL fill, its lightness moved away from the text's until the contrast is at least 4.6.
function fill(h, s, l, isDark) {
  const key = h + " " + s + " " + l + " " + isDark;
  let found = fills.get(key);
  if (found === undefined) {
    for (;;) {
      const y = luminance(h, s, l);
      const ratio = isDark ? 0.938 / (y + 0.05) : (y + 0.05) / 0.057;
      if (ratio >= 4.6 || l <= 5 || l >= 97) break;
      l += isDark ? -2 : 2;
    }
    found = "hsl(" + h.toFixed(1) + " " + s + "% " + l + "%)";
    fills.set(key, found);
  }
  return found;
}
// [background, text] of a rectangle `level` levels below the view, of branch `branch`.
function colours(i, branch, level) {
  const isDark = dark.matches;
  const text = isDark ? TEXT_LIGHT : TEXT_DARK;
  if (delta) {
    const q = Math.min(1, Math.sqrt(Math.abs(delta[i]) / gross));
    const hue = delta[i] > 0 ? 14 : 212;
    const s = delta[i] === 0 ? 0 : Math.round(30 + 55 * q);
    const l = Math.round(isDark ? 20 + 26 * q : 90 - 36 * q);
    return [fill(hue, s, l, isDark), text];
  }
  const hue = hueOf(branch);
  if (isDark) return [fill(hue, 42, Math.max(16, 40 - 4 * level), isDark), text];
  return [fill(hue, 62, Math.max(58, 84 - 5 * level), isDark), text];
}

// ---- layout ----
const TITLE = 17;
const PAD = 2;
const MIN_SIDE = 4;
const MAX_RECTS = 3000;
// The last layout's place of every node it placed, valid where stamp equals generation.
const gx = new Float64Array(n);
const gy = new Float64Array(n);
const gw = new Float64Array(n);
const gh = new Float64Array(n);
const stamp = new Uint32Array(n);
let generation = 0;

// Places `areas` (summing to w * h) in the rectangle, rows along its shorter side, each row
// grown while that improves its worst aspect ratio. Calls place(k, x, y, w, h).
function squarify(areas, x, y, w, h, place) {
  let start = 0;
  const count = areas.length;
  while (start < count && w > 0 && h > 0) {
    const side = Math.min(w, h);
    let stop = start;
    let sum = 0;
    let best = Infinity;
    let lo = Infinity;
    let hi = 0;
    while (stop < count) {
      const a = areas[stop];
      const s = sum + a;
      const l = Math.min(lo, a);
      const m = Math.max(hi, a);
      const worst = Math.max((side * side * m) / (s * s), (s * s) / (side * side * l));
      if (stop > start && worst > best) break;
      best = worst;
      sum = s;
      lo = l;
      hi = m;
      ++stop;
    }
    if (stop === count) sum = Math.min(sum, w * h);
    // The row stands along the shorter side: a column at the left of a wide rectangle, a row
    // at the top of a tall one.
    const column = w >= h;
    const thickness = sum / (column ? h : w);
    let at = column ? y : x;
    for (let k = start; k < stop; ++k) {
      const length = areas[k] / thickness;
      if (column) place(k, x, at, thickness, length);
      else place(k, at, y, length, thickness);
      at += length;
    }
    if (column) {
      x += thickness;
      w -= thickness;
    } else {
      y += thickness;
      h -= thickness;
    }
    start = stop;
  }
}

// A max-heap of rectangles waiting to be drawn, by area.
class Heap {
  constructor() {
    this.items = [];
  }
  push(item) {
    const a = this.items;
    a.push(item);
    let k = a.length - 1;
    while (k > 0) {
      const up = (k - 1) >> 1;
      if (a[up].area >= item.area) break;
      a[k] = a[up];
      k = up;
    }
    a[k] = item;
  }
  pop() {
    const a = this.items;
    const topItem = a[0];
    const last = a.pop();
    if (a.length > 0) {
      let k = 0;
      for (;;) {
        let c = 2 * k + 1;
        if (c >= a.length) break;
        if (c + 1 < a.length && a[c + 1].area > a[c].area) ++c;
        if (a[c].area <= last.area) break;
        a[k] = a[c];
        k = c;
      }
      a[k] = last;
    }
    return topItem;
  }
  get size() {
    return this.items.length;
  }
}

// The rectangles to draw for the view, largest first; each directory's children are laid
// out inside its frame when it is drawn.
function layout(view, width, height) {
  ++generation;
  const drawn = [];
  const heap = new Heap();
  const put = (i, x, y, w, h, branch, level) => {
    gx[i] = x;
    gy[i] = y;
    gw[i] = w;
    gh[i] = h;
    stamp[i] = generation;
    if (w >= MIN_SIDE && h >= MIN_SIDE) {
      heap.push({ i, x, y, w, h, branch, level, area: w * h });
      return true;
    }
    return false;
  };
  put(view, 0, 0, width, height, 0, 0);
  while (heap.size > 0 && drawn.length < MAX_RECTS) {
    const r = heap.pop();
    drawn.push(r);
    const i = r.i;
    if (kids[i] === 0 || !(size[i] > 0)) continue;
    const titled = r.w >= 40 && r.h >= 36;
    const cx = r.x + PAD;
    const cy = r.y + (titled ? TITLE : PAD);
    const cw = r.w - 2 * PAD;
    const ch = r.h - (titled ? TITLE : PAD) - PAD;
    if (cw < MIN_SIDE || ch < MIN_SIDE) continue;
    r.content = [cx, cy, cw, ch];
    r.titled = titled;
    const scale = (cw * ch) / size[i];
    const order = [];
    const areas = [];
    let sum = 0;
    for (let c = i + 1; c < end[i]; c = end[c]) {
      if (!(size[c] > 0)) continue;
      const a = size[c] * scale;
      order.push(c);
      areas.push(a);
      sum += a;
    }
    // What the children do not fill (the directory's own size, and what was left out) takes
    // the last place, undrawn.
    const rest = cw * ch - sum;
    if (rest > 1e-9 * cw * ch) areas.push(rest);
    let hidden = 0;
    squarify(areas, cx, cy, cw, ch, (k, x, y, w, h) => {
      if (k >= order.length) return;
      const c = order[k];
      const branch = r.level === 0 ? k : r.branch;
      if (!put(c, x, y, w, h, branch, r.level + 1)) ++hidden;
    });
    r.hidden = hidden;
  }
  return drawn;
}
