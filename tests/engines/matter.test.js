// The Matter.js export in Matter.js itself (from npm, package-lock.json):
// vexlo-shape writes the body of each test sprite, the body is built as
// Phaser's Matter loader builds one (a part per vertex set, then
// Body.setParts), and then: Matter.Vertices.contains over the parts agrees
// with the outline's even-odd interior on a fine grid (apart from points
// within 1e-9 of an edge), the body's area is the outline's, and its
// position is the centre the export states.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
let Matter;
try {
  Matter = require('matter-js');
} catch (e) {
  throw new Error('matter-js is not installed: run npm ci --prefix tests/engines (tools/dev test does)');
}

const tool = process.env.VEXLO_SHAPE;
const fixtures = __dirname;

// Strokes of a shape file: four numbers a vertex (x, y, colour, pen-up).
function strokesOf(file) {
  const numbers = fs.readFileSync(file, 'latin1').split(/[\s,]+/).filter((t) => t !== '').map(Number);
  const strokes = [];
  for (let i = 0; i + 3 < numbers.length; i += 4) {
    if (i === 0 || numbers[i + 3] !== 0) strokes.push([]);
    strokes[strokes.length - 1].push({ x: numbers[i], y: numbers[i + 1] });
  }
  return strokes;
}

function insideEvenOdd(strokes, p) {
  let inside = false;
  for (const s of strokes) {
    for (let i = 0; i + 1 < s.length; i++) {
      const a = s[i], b = s[i + 1];
      if ((a.y > p.y) === (b.y > p.y)) continue;
      const x = a.x + ((p.y - a.y) * (b.x - a.x)) / (b.y - a.y);
      if (x < p.x) inside = !inside;
    }
  }
  return inside;
}

function distanceToOutline(strokes, p) {
  let best = Infinity;
  for (const s of strokes) {
    for (let i = 0; i + 1 < s.length; i++) {
      const a = s[i], dx = s[i + 1].x - a.x, dy = s[i + 1].y - a.y;
      const len2 = dx * dx + dy * dy;
      const t = len2 > 0 ? Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2)) : 0;
      best = Math.min(best, Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
  }
  return best;
}

// As Phaser's PhysicsEditorParser.parseBody does it, with Matter's own calls
// (Phaser also flags the parts' shared edges, for drawing only; Matter.js
// 0.20 has no public call for that).
function buildBody(config) {
  const parts = [];
  for (const fixture of config.fixtures) {
    for (const set of fixture.vertices) {
      Matter.Vertices.clockwiseSort(set);
      parts.push(Matter.Body.create({ position: Matter.Vertices.centre(set), vertices: set }));
    }
  }
  const body = Matter.Body.create({ label: config.label });
  Matter.Body.setParts(body, parts);
  return body;
}

for (const sprite of ['sprite-exact', 'sprite-simplified']) {
  test(`the Matter.js body of ${sprite} covers its outline`, () => {
    assert.ok(tool, 'VEXLO_SHAPE names the vexlo-shape program');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexlo-matter-'));
    const input = path.join(fixtures, `${sprite}.poly`);
    const output = path.join(dir, `${sprite}.json`);
    execFileSync(tool, ['export', input, '--to', 'matter', '-o', output]);
    const document = JSON.parse(fs.readFileSync(output, 'utf8'));
    const config = document[sprite];
    assert.ok(config, 'the body is keyed by its name');
    assert.match(config.vexlo.origin, /shape's origin \(0, 0\)/);
    const body = buildBody(config);
    const parts = body.parts.slice(1);
    assert.strictEqual(parts.length, config.fixtures[0].vertices.length);

    const strokes = strokesOf(input);
    let area = 0;
    for (const s of strokes) {
      for (let i = 0; i + 1 < s.length; i++) area += (s[i].x * s[i + 1].y - s[i + 1].x * s[i].y) / 2;
    }
    assert.ok(Math.abs(body.area - area) <= 1e-9 * area, `body area ${body.area}, outline area ${area}`);
    assert.ok(Math.abs(body.position.x - config.vexlo.centre.x) < 1e-9);
    assert.ok(Math.abs(body.position.y - config.vexlo.centre.y) < 1e-9);

    const xs = strokes.flat().map((p) => p.x), ys = strokes.flat().map((p) => p.y);
    const [minX, maxX, minY, maxY] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    let compared = 0, inside = 0, disagreements = 0;
    for (let y = minY - 1 + 0.13; y < maxY + 1; y += 0.25) {
      for (let x = minX - 1 + 0.07; x < maxX + 1; x += 0.25) {
        const p = { x, y };
        if (distanceToOutline(strokes, p) <= 1e-9) continue;
        const inPart = parts.some((part) => Matter.Vertices.contains(part.vertices, p));
        const inOutline = insideEvenOdd(strokes, p);
        if (inPart !== inOutline) disagreements++;
        if (inOutline) inside++;
        compared++;
      }
    }
    assert.strictEqual(disagreements, 0, `of ${compared} points`);
    assert.ok(inside > compared / 4);
    fs.rmSync(dir, { recursive: true });
  });
}
