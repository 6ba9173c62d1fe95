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
//
// The script is this file, layout.js, view.js and controls.js, in that order, joined into one
// function (cmake/embed_text.cmake), so that the page holds one inline script with one hash.
// This part rebuilds the tree from the data and makes the texts of sizes, shares and paths.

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
