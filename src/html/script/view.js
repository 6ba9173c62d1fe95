// What the page shows of the view: the rectangles, the focus, the tooltip, the breadcrumb,
// the legend and the table.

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
