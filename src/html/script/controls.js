// The mouse, the keyboard and the window, and the first drawing.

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
