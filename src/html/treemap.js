
// The treemap of the page's data, drawn by nothing but this script and the page's style.
//
// The data is a flat list of records in pre-order (name, size, number of children, and with a
// comparison the change and its mark); the tree is rebuilt into typed arrays, a node's subtree
// being the range from its index to end[index]. Only what can be seen is laid out and drawn:
// rectangles are taken largest first from a heap, each laid out (squarified) inside its
// parent's frame, and those too small to see, or past a few thousand, stay part of their
// parent's frame. So a view costs the same whether the tree holds a thousand entries or
// millions.
//
// Every text from the data reaches the page through textContent, never as markup.
(function () {
  "use strict";

  const data = JSON.parse(document.getElementById("vorn-data").textContent);
  const stride = data.change ? 5 : 3;
  const records = data.nodes;
  const n = Math.floor(records.length / stride);
  if (n === 0) return;

  // ---- the tree ----
  const name = new Array(n);
  const bytesOf = new Map(); // the quoted form of names that are not shown as they are
  const size = new Float64Array(n);
  const exact = new Map(); // the digits of sizes above 2^53
  const kids = new Uint32Array(n);
  const delta = data.change ? new Float64Array(n) : null;
  const mark = data.change ? new Uint8Array(n) : null;
  for (let i = 0, k = 0; i < n; ++i, k += stride) {
    const nm = records[k];
    if (typeof nm === "string") {
      name[i] = nm;
    } else {
      name[i] = String(nm[0]);
      bytesOf.set(i, String(nm[1]));
    }
    const s = records[k + 1];
    if (typeof s === "string") exact.set(i, s);
    size[i] = Number(s);
    kids[i] = records[k + 2];
    if (delta) {
      delta[i] = Number(records[k + 3]);
      mark[i] = records[k + 4];
    }
  }
  data.nodes = null;

  const end = new Uint32Array(n);
  const parent = new Int32Array(n);
  const depth = new Uint32Array(n);
  {
    const stack = new Int32Array(n);
    const left = new Uint32Array(n);
    let top = -1;
    parent[0] = -1;
    for (let i = 0; i < n; ++i) {
      while (top >= 0 && left[top] === 0) end[stack[top--]] = i;
      if (top >= 0) {
        parent[i] = stack[top];
        depth[i] = depth[stack[top]] + 1;
        --left[top];
      } else if (i > 0) {
        break; // records past the root's subtree: not ours
      }
      stack[++top] = i;
      left[top] = kids[i];
    }
    while (top >= 0) end[stack[top--]] = n;
  }

  // Entry counts: a subtree's records are its entries when nothing was left out of it.
  let counted = null;
  if (typeof data.items === "number") {
    const deepest = new Uint32Array(depth);
    for (let j = n - 1; j > 0; --j) {
      if (deepest[j] > deepest[parent[j]]) deepest[parent[j]] = deepest[j];
    }
    const limit = data.items;
    counted = (i) => deepest[i] + 1 < limit;
  } else if (data.items === "all") {
    counted = () => true;
  }
  function entries(i) {
    if (data.items === "size") return digits(i);
    if (!counted || !counted(i)) return null;
    return String(end[i] - i - (data.joined && i === 0 ? 1 : 0));
  }

  function* children(i) {
    for (let c = i + 1; c < end[i]; c = end[c]) yield c;
  }

  // ---- texts ----
  const unitWord = { bytes: "bytes", blocks: "blocks", items: "entries" }[data.unit] || "";
  const base = data.format === "binary" ? 1024 : 1000;
  const units = "KMGTP";

  function digits(i) {
    return exact.has(i) ? exact.get(i) : String(size[i]);
  }
  // The chart's own size text: single precision, one decimal rounded half to even.
  function scaled(v) {
    const f = Math.fround;
    for (let k = 5; k >= 1; --k) {
      const coefficient = base ** k;
      if (v >= coefficient) {
        const t = f(f(v) / f(coefficient)) * 10;
        let tenths = Math.floor(t);
        const rest = t - tenths;
        if (rest > 0.5 || (rest === 0.5 && tenths % 2 === 1)) ++tenths;
        return Math.floor(tenths / 10) + "." + (tenths % 10) + units[k - 1];
      }
    }
    return String(v);
  }
  function sizeText(i) {
    return data.format === "plain" ? digits(i) : scaled(size[i]);
  }
  function sizeDetail(i) {
    const plain = digits(i) + " " + unitWord;
    return data.format === "plain" || size[i] < base ? plain : sizeText(i) + " (" + plain + ")";
  }
  function share(part, whole) {
    if (!(whole > 0)) return "0%";
    const p = (part / whole) * 100;
    if (p > 0 && p < 0.05) return "<0.1%";
    return p.toFixed(1) + "%";
  }
  function changeText(i) {
    const d = delta[i];
    const magnitude = data.format === "plain" ? String(Math.abs(d)) : scaled(Math.abs(d));
    const sign = d > 0 ? "+" : d < 0 ? "\u2212" : "\u00b1";
    const what = mark[i] === 1 ? " (new)" : mark[i] === 2 ? " (gone)" : "";
    return sign + magnitude + what;
  }
  function path(i) {
    const parts = [];
    for (let j = i; j > 0; j = parent[j]) parts.push(name[j]);
    parts.reverse();
    if (data.joined) return i === 0 ? name[0] : parts.join("/");
    if (i === 0) return name[0];
    const root = name[0].endsWith("/") ? name[0].slice(0, -1) : name[0];
    return root + "/" + parts.join("/");
  }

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
    if (isDark) return [fill(hue, 42, Math.min(44, 24 + 4 * level), isDark), text];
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

  // ---- the page's elements ----
  const map = document.getElementById("map");
  const tip = document.getElementById("tip");
  const status = document.getElementById("status");
  const crumbs = document.getElementById("crumbs");
  const legend = document.getElementById("legend");
  const tableBody = document.querySelector("#largest tbody");
  const tableTitle = document.getElementById("largest-title");
  const ring = document.createElement("div");
  ring.id = "ring";

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  let view = 0;
  let focus = kids[0] > 0 ? 1 : 0;
  let hiddenOf = new Map();
  let hovered = -1;

  function draw() {
    const width = map.clientWidth;
    const height = map.clientHeight;
    const drawn = layout(view, width, height);
    hiddenOf = new Map();
    const fragment = document.createDocumentFragment();
    for (const r of drawn) {
      const i = r.i;
      const e = document.createElement("div");
      const left = Math.round(r.x);
      const top = Math.round(r.y);
      // One assignment each for the style and the classes: a view has thousands of these.
      let style = "left:" + left + "px;top:" + top + "px;width:" + (Math.round(r.x + r.w) - left) +
        "px;height:" + (Math.round(r.y + r.h) - top) + "px";
      let classes = "r";
      if (i === view) {
        classes += " top";
      } else {
        const [background, text] = colours(i, r.branch, r.level);
        style += ";background:" + background + ";color:" + text;
        if (kids[i] > 0) classes += " d";
        if (mark && mark[i] === 1) classes += " new";
        if (mark && mark[i] === 2) classes += " gone";
      }
      e.className = classes;
      e.style.cssText = style;
      e.dataset.i = i;
      if (r.content) {
        e.dataset.content = r.content.map((v) => v.toFixed(2)).join(",");
        if (r.hidden > 0) hiddenOf.set(i, r.hidden);
      }
      // Names where they fit: in a directory's title bar, or across a rectangle that holds
      // nothing drawn.
      if (r.w >= 30 && r.h >= 14) {
        if (r.titled) {
          e.appendChild(element("span", "l", name[i] + "  \u00b7  " + sizeText(i)));
        } else if (!r.content) {
          e.appendChild(element("span", "l", name[i]));
          if (r.h >= 30) e.appendChild(element("span", "l s", sizeText(i)));
        }
      }
      fragment.appendChild(e);
    }
    fragment.appendChild(ring);
    map.replaceChildren(fragment);
    map.dataset.view = view;
    map.dataset.drawn = drawn.length;
    placeRing();
  }

  // ---- focus, tooltip, status ----
  function describe(i) {
    const lines = [["p", path(i)], ["", "Size: " + sizeDetail(i)]];
    let shares = "Share: " + share(size[i], size[0]) + " of the whole";
    if (i > 0) shares += ", " + share(size[i], size[parent[i]]) + " of its parent";
    lines.push(["", shares]);
    const count = entries(i);
    if (count !== null) lines.push(["", "Entries: " + count]);
    if (kids[i] > 0) {
      let inside = kids[i] + (kids[i] === 1 ? " entry" : " entries") + " inside";
      if (hiddenOf.has(i)) inside += ", " + hiddenOf.get(i) + " too small to draw";
      lines.push(["", inside]);
    }
    if (delta) lines.push(["", "Change: " + changeText(i)]);
    if (bytesOf.has(i)) lines.push(["", "Bytes: " + bytesOf.get(i)]);
    return lines;
  }
  function showTip(i, x, y) {
    tip.replaceChildren(...describe(i).map(([c, t]) => element("div", c, t)));
    tip.dataset.i = i;
    tip.hidden = false;
    const box = tip.getBoundingClientRect();
    const left = x + 14 + box.width > window.innerWidth ? Math.max(0, x - 14 - box.width) : x + 14;
    const top = y + 14 + box.height > window.innerHeight ? Math.max(0, y - 14 - box.height) : y + 14;
    tip.style.left = left + "px";
    tip.style.top = top + "px";
  }
  function hideTip() {
    tip.hidden = true;
    delete tip.dataset.i;
  }
  function placeRing() {
    map.dataset.focus = focus;
    if (stamp[focus] !== generation) {
      ring.style.width = "0";
      return;
    }
    let w = Math.max(gw[focus], 6);
    let h = Math.max(gh[focus], 6);
    const x = gx[focus] - (w - gw[focus]) / 2;
    const y = gy[focus] - (h - gh[focus]) / 2;
    ring.style.left = Math.round(x) + "px";
    ring.style.top = Math.round(y) + "px";
    ring.style.width = Math.round(w) + "px";
    ring.style.height = Math.round(h) + "px";
  }
  function announce() {
    status.textContent = describe(focus)
      .map(([, t]) => t)
      .join(". ");
    if (document.activeElement === map) {
      const box = map.getBoundingClientRect();
      showTip(focus, box.left + gx[focus] + Math.min(gw[focus], 40), box.top + gy[focus] + Math.min(gh[focus], 20));
    }
  }
  function setFocus(i) {
    focus = i;
    if (stamp[i] !== generation) {
      view = i === 0 ? 0 : parent[i];
      refresh();
    } else {
      placeRing();
    }
    announce();
  }

  // ---- zoom ----
  function zoomTo(i, focusOn) {
    view = i;
    focus = focusOn !== undefined ? focusOn : kids[i] > 0 ? i + 1 : i;
    refresh();
    announce();
  }
  function zoomOut() {
    if (view === 0) return;
    zoomTo(parent[view], view);
  }
  function refresh() {
    draw();
    drawCrumbs();
    drawLegend();
    drawTable();
  }

  function drawCrumbs() {
    const chain = [];
    for (let j = view; j >= 0; j = parent[j]) chain.push(j);
    chain.reverse();
    const shown = chain.length > 10 ? [...chain.slice(0, 2), -1, ...chain.slice(-7)] : chain;
    const items = [];
    shown.forEach((j, k) => {
      if (k > 0) items.push(element("span", "sep", "\u203a"));
      if (j === -1) {
        items.push(element("span", "", "\u2026"));
      } else if (j === view) {
        const current = element("span", "", name[j]);
        current.setAttribute("aria-current", "location");
        items.push(current);
      } else {
        const b = element("button", "", name[j]);
        b.type = "button";
        b.title = path(j);
        const below = chain[chain.indexOf(j) + 1];
        b.addEventListener("click", () => zoomTo(j, below));
        items.push(b);
      }
    });
    crumbs.replaceChildren(...items);
  }

  function drawLegend() {
    const list = element("ul");
    const item = (swatchClass, colour, text) => {
      const li = element("li");
      const swatch = element("span", "swatch " + swatchClass);
      if (colour) swatch.style.background = colour;
      li.append(swatch, element("span", "", text));
      list.appendChild(li);
    };
    let note;
    if (delta) {
      note = "Colour by change since the other scan; the stronger, the larger its part of the gross change.";
      item("", dark.matches ? "hsl(0 0% 20%)" : "hsl(0 0% 90%)", "unchanged");
      const grow = fill(14, 85, dark.matches ? 46 : 54, dark.matches);
      const shrink = fill(212, 85, dark.matches ? 46 : 54, dark.matches);
      item("", grow, "grew");
      item("", shrink, "shrank");
      item("new", "", "new");
      item("gone", "", "gone");
    } else {
      note = "Each colour is one entry of this view with what it holds; deeper levels are darker.";
      let k = 0;
      for (const c of children(view)) {
        if (k === 12) {
          item("", "", "\u2026 " + (kids[view] - 12) + " more, the colours in turn");
          break;
        }
        const [background] = colours(c, k, 1);
        item("", background, name[c] + " \u2014 " + share(size[c], size[view]));
        ++k;
      }
    }
    legend.replaceChildren(element("h2", "", "Colours"), element("p", "", note), list);
  }

  // The largest entries below the view, of any depth, largest first.
  function drawTable() {
    const LIMIT = 50;
    const best = []; // a min-heap of indices by size
    const less = (a, b) => size[a] < size[b] || (size[a] === size[b] && a > b);
    for (let i = view + 1; i < end[view]; ++i) {
      if (best.length < LIMIT) {
        best.push(i);
        let k = best.length - 1;
        while (k > 0 && less(best[k], best[(k - 1) >> 1])) {
          [best[k], best[(k - 1) >> 1]] = [best[(k - 1) >> 1], best[k]];
          k = (k - 1) >> 1;
        }
      } else if (less(best[0], i)) {
        best[0] = i;
        let k = 0;
        for (;;) {
          let c = 2 * k + 1;
          if (c >= best.length) break;
          if (c + 1 < best.length && less(best[c + 1], best[c])) ++c;
          if (!less(best[c], best[k])) break;
          [best[k], best[c]] = [best[c], best[k]];
          k = c;
        }
      }
    }
    best.sort((a, b) => (less(a, b) ? 1 : less(b, a) ? -1 : 0));
    const rows = best.map((i) => {
      const tr = element("tr");
      const cell = element("td");
      const b = element("button", "", path(i));
      b.type = "button";
      b.addEventListener("click", () => {
        map.focus();
        view = parent[i];
        refresh();
        setFocus(i);
      });
      cell.appendChild(b);
      const count = entries(i);
      tr.append(
        cell,
        element("td", "", sizeText(i)),
        element("td", "", share(size[i], size[0])),
        element("td", "", count === null ? "\u2014" : count)
      );
      return tr;
    });
    tableBody.replaceChildren(...rows);
    tableTitle.textContent =
      best.length === 0 ? "No entries below " + path(view) : "Largest entries in " + path(view);
  }

  // ---- events ----
  function nodeAt(target) {
    const e = target && target.closest ? target.closest(".r") : null;
    return e && map.contains(e) ? Number(e.dataset.i) : -1;
  }
  map.addEventListener("mousemove", (event) => {
    const i = nodeAt(event.target);
    hovered = i;
    if (i < 0) hideTip();
    else showTip(i, event.clientX, event.clientY);
  });
  map.addEventListener("mouseleave", () => {
    hovered = -1;
    hideTip();
  });
  map.addEventListener("click", (event) => {
    const i = nodeAt(event.target);
    if (i < 0) return;
    if (i !== view && kids[i] > 0) {
      zoomTo(i);
    } else {
      focus = i;
      placeRing();
    }
  });
  map.addEventListener("focus", announce);
  map.addEventListener("blur", () => {
    if (hovered < 0) hideTip();
  });

  function previousSibling(i) {
    if (i === 0) return -1;
    let previous = -1;
    for (const c of children(parent[i])) {
      if (c === i) return previous;
      previous = c;
    }
    return -1;
  }
  function nextSibling(i) {
    if (i === 0) return -1;
    const e = end[i];
    return e < end[parent[i]] ? e : -1;
  }
  function lastSibling(i) {
    let last = i;
    for (let s = nextSibling(i); s >= 0; s = nextSibling(s)) last = s;
    return last;
  }

  map.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    let target = -1;
    switch (event.key) {
      case "ArrowDown":
        target = nextSibling(focus);
        break;
      case "ArrowUp":
        target = previousSibling(focus);
        break;
      case "Home":
        if (focus !== 0) target = parent[focus] + 1;
        break;
      case "End":
        target = lastSibling(focus);
        break;
      case "ArrowRight":
        // Into the first child: in place when it is laid out, else by zooming in.
        if (kids[focus] > 0) {
          if (focus !== view && stamp[focus + 1] !== generation) zoomTo(focus);
          else target = focus + 1;
        }
        break;
      case "ArrowLeft":
        if (focus === view) {
          zoomOut();
        } else if (parent[focus] === view) {
          if (view === 0) target = 0;
          else zoomTo(parent[view], view);
        } else {
          target = parent[focus];
        }
        break;
      case "Enter":
      case " ":
        if (kids[focus] > 0 && focus !== view) zoomTo(focus);
        break;
      case "Backspace":
      case "Escape":
        zoomOut();
        break;
      default:
        return;
    }
    event.preventDefault();
    if (target >= 0) setFocus(target);
  });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && document.activeElement !== map && view !== 0) zoomOut();
  });

  let pending = false;
  const redraw = () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      draw();
    });
  };
  let lastWidth = map.clientWidth;
  let lastHeight = map.clientHeight;
  new ResizeObserver(() => {
    if (map.clientWidth === lastWidth && map.clientHeight === lastHeight) return;
    lastWidth = map.clientWidth;
    lastHeight = map.clientHeight;
    redraw();
  }).observe(map);
  dark.addEventListener("change", () => {
    draw();
    drawLegend();
  });

  refresh();
  status.textContent = "";
  // Marked once the first frame with the treemap has been painted.
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      performance.mark("vorn-drawn");
      document.documentElement.dataset.drawn = "1";
    })
  );
})();
