// Writes the page's index.html with the help's key tables taken from the
// user guide, docs/editor.md, so the page and the guide show one table:
//
//   node web/build_page.js web/index.html docs/editor.md OUT/index.html
//
// The sections "Mouse" and "Keys" of the guide (their tables and
// paragraphs) replace the marker comment in the page. Only the Markdown those
// sections use is understood: tables, paragraphs, `code` and "quotes".
'use strict';
const fs = require('fs');

const MARKER = /<!-- VEXLO KEY TABLE:[^>]*-->/;
const SECTIONS = ['Mouse', 'Keys'];

function escapeHtml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function inline(text) {
  return text.split('`').map((part, i) => (i % 2 ? `<code>${escapeHtml(part)}</code>` : escapeHtml(part))).join('');
}

function cells(row) {
  return row.trim().replace(/^\|/, '').replace(/\|$/, '').split('|').map((cell) => cell.trim());
}

// The lines of a "## NAME" section, up to the next heading of its level or above.
function section(lines, name) {
  const start = lines.findIndex((line) => line.trim() === `## ${name}`);
  if (start < 0) throw new Error(`docs/editor.md has no section "## ${name}"`);
  let end = start + 1;
  while (end < lines.length && !/^#{1,2} /.test(lines[end])) ++end;
  return lines.slice(start + 1, end);
}

// Blocks of a section: tables and paragraphs, as HTML.
function sectionHtml(name, lines) {
  const html = [`<h3>${escapeHtml(name)}</h3>`];
  let i = 0;
  while (i < lines.length) {
    if (lines[i].trim() === '') {
      ++i;
    } else if (lines[i].trim().startsWith('|')) {
      const rows = [];
      while (i < lines.length && lines[i].trim().startsWith('|')) rows.push(lines[i++]);
      if (rows.length < 2 || !/^\|?[\s:|-]+\|?$/.test(rows[1].trim())) throw new Error(`a table in "${name}" has no header`);
      const head = cells(rows[0]).map((c) => `<th>${inline(c)}</th>`).join('');
      const body = rows.slice(2).map((r) => `<tr>${cells(r).map((c) => `<td>${inline(c)}</td>`).join('')}</tr>`);
      html.push(`<table data-section="${escapeHtml(name)}"><thead><tr>${head}</tr></thead><tbody>\n${body.join('\n')}\n</tbody></table>`);
    } else {
      const paragraph = [];
      while (i < lines.length && lines[i].trim() !== '' && !lines[i].trim().startsWith('|')) paragraph.push(lines[i++].trim());
      html.push(`<p>${inline(paragraph.join(' '))}</p>`);
    }
  }
  return html.join('\n');
}

function keyTableHtml(guide) {
  const lines = guide.split('\n');
  return SECTIONS.map((name) => sectionHtml(name, section(lines, name))).join('\n');
}

function main() {
  const [pagePath, guidePath, outPath] = process.argv.slice(2);
  if (!outPath) {
    console.error('usage: node build_page.js index.html editor.md OUT/index.html');
    process.exit(2);
  }
  const page = fs.readFileSync(pagePath, 'utf8');
  if (!MARKER.test(page)) throw new Error(`${pagePath} has no key table marker`);
  const built = page.replace(MARKER, () => keyTableHtml(fs.readFileSync(guidePath, 'utf8')));
  fs.writeFileSync(outPath, built);
}

if (require.main === module) main();
module.exports = { keyTableHtml };
