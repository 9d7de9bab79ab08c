// Runs in the laid-out page: the words the browser drew and where, in CSS pixels of the
// viewport. A word is a run of text between white space (across inline elements of one
// line, as a reader sees "self.assertEqual(x," in highlighted code); its box is the union of
// Range.getClientRects() over its pieces. Text inside a ".shape" element (an icon drawn with
// a symbol) is not a word; every ".shape" is recorded as a shape with its data-kind.
// A word only partly inside its scrolling or clipping box (or the viewport) is hidden first
// (visibility: hidden keeps the layout), so that the truth holds only words drawn whole;
// the caller runs this until nothing more is hidden. A word inside an element with
// data-angle (text the page turns with a CSS transform) carries that angle (clockwise); its
// box is the upright bounding box of the turned text, as getClientRects gives it.
(hide) => {
  const vw = window.innerWidth, vh = window.innerHeight;
  const round = (v) => Math.round(v * 100) / 100;
  const blockOf = (node) => {
    let e = node.parentElement;
    while (e && getComputedStyle(e).display === "inline") e = e.parentElement;
    return e;
  };
  const skipped = (node) => {
    for (let e = node.parentElement; e; e = e.parentElement) {
      if (e.classList.contains("shape") || e.tagName === "SCRIPT" || e.tagName === "STYLE") return true;
    }
    const s = getComputedStyle(node.parentElement);
    return s.visibility !== "visible" || s.display === "none";
  };
  const clipOf = (node) => {
    let c = { l: 0, t: 0, r: vw, b: vh };
    for (let e = node.parentElement; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.overflowX !== "visible" || s.overflowY !== "visible") {
        const b = e.getBoundingClientRect();
        const l = b.left + e.clientLeft, t = b.top + e.clientTop;
        c = { l: Math.max(c.l, l), t: Math.max(c.t, t),
              r: Math.min(c.r, l + e.clientWidth), b: Math.min(c.b, t + e.clientHeight) };
      }
    }
    return c;
  };
  const rectsOf = (node, start, end) => {
    const range = document.createRange();
    range.setStart(node, start);
    range.setEnd(node, end);
    return [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0)
      .map((r) => [r.left, r.top, r.right, r.bottom]);
  };

  // The run of text [start, end) of a node as pieces, one for each line it is drawn on: a
  // word the page wraps (at a hyphen, say) is drawn as two words, one on each line.
  const byLine = (node, start, end) => {
    const whole = rectsOf(node, start, end);
    const piece = (s, e, rects) => ({ node, start: s, end: e, text: node.data.slice(s, e), rects });
    if (whole.length < 2) return [piece(start, end, whole)];
    const pieces = [];
    let from = start, lineBottom = null;
    for (let i = start; i < end; ++i) {
      const r = rectsOf(node, i, i + 1)[0];
      if (!r) continue;
      if (lineBottom !== null && r[1] >= lineBottom) {
        pieces.push(piece(from, i, rectsOf(node, from, i)));
        from = i;
        lineBottom = null;
      }
      if (lineBottom === null) lineBottom = r[3];
    }
    pieces.push(piece(from, end, rectsOf(node, from, end)));
    return pieces.filter((p) => p.rects.length);
  };

  // Pieces of words in document order.
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const words = [];
  let current = null, lastBlock = null;
  const finish = () => { if (current) words.push(current); current = null; };
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (skipped(node)) { finish(); continue; }
    const block = blockOf(node);
    if (block !== lastBlock) finish();
    lastBlock = block;
    const re = /\S+|\s+/g;
    let m;
    while ((m = re.exec(node.data)) !== null) {
      if (/^\s/.test(m[0])) { finish(); continue; }
      for (const piece of byLine(node, m.index, m.index + m[0].length)) {
      if (current) {
        // A piece on another line (after a <br>, say), or set apart by a margin or padding
        // as wide as a space, starts a new word.
        const a = current.pieces[current.pieces.length - 1].rects.slice(-1)[0];
        const b = piece.rects[0];
        const space = 0.2 * parseFloat(getComputedStyle(node.parentElement).fontSize);
        if (a && b && (b[1] >= a[3] || b[3] <= a[1] || b[0] - a[2] > space)) finish();
      }
      if (!current) current = { pieces: [], clip: clipOf(node) };
      current.pieces.push(piece);
      }
    }
  }
  finish();

  const out = [];
  const toHide = [];
  for (const w of words) {
    const rects = w.pieces.flatMap((p) => p.rects);
    if (!rects.length) continue;
    const box = [Math.min(...rects.map((r) => r[0])), Math.min(...rects.map((r) => r[1])),
                 Math.max(...rects.map((r) => r[2])), Math.max(...rects.map((r) => r[3]))];
    const c = w.clip;
    if (box[2] <= c.l || box[0] >= c.r || box[3] <= c.t || box[1] >= c.b) continue;  // not drawn
    const eps = 0.5;
    if (box[0] < c.l - eps || box[1] < c.t - eps || box[2] > c.r + eps || box[3] > c.b + eps) {
      toHide.push(...w.pieces);
      continue;
    }
    const word = { text: w.pieces.map((p) => p.text).join(""), box: box.map(round), rects: rects.map((r) => r.map(round)) };
    // A word drawn turned (a chart's axis title): its angle, clockwise, from the data-angle
    // of the element that turns it.
    const turned = w.pieces[0].node.parentElement.closest("[data-angle]");
    if (turned) word.angle = Number(turned.dataset.angle);
    out.push(word);
  }
  if (hide && toHide.length) {
    // From the end of each text node back, so that the offsets still hold.
    toHide.sort((a, b) => (a.node === b.node ? b.start - a.start : 0));
    const byNode = new Map();
    for (const p of toHide) { if (!byNode.has(p.node)) byNode.set(p.node, []); byNode.get(p.node).push(p); }
    for (const [node, pieces] of byNode) {
      pieces.sort((a, b) => b.start - a.start);
      for (const p of pieces) {
        const range = document.createRange();
        range.setStart(node, p.start);
        range.setEnd(node, p.end);
        const span = document.createElement("span");
        span.style.visibility = "hidden";
        range.surroundContents(span);
      }
    }
  }
  const shapes = [];
  for (const e of document.querySelectorAll(".shape")) {
    const r = e.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0 || r.right <= 0 || r.left >= vw || r.bottom <= 0 || r.top >= vh) continue;
    shapes.push({ kind: e.dataset.kind || "icon", box: [r.left, r.top, r.right, r.bottom].map(round) });
  }
  return JSON.stringify({ words: out, shapes, hidden: toHide.length });
}
