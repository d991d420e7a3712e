// Engraves page 1 of a MusicXML file with Verovio in one of its music fonts
// as SVG. Usage: node verovio_font.js MODULE_DIR FONT FILE OUT.svg
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleDir, font, input, output] = process.argv.slice(2);
const verovio = require(path.join(moduleDir, 'node_modules', 'verovio'));

verovio.module.onRuntimeInitialized = () => {
  const tk = new verovio.toolkit();
  tk.setOptions({
    pageWidth: 2100,
    pageHeight: 2970,
    pageMarginLeft: 100,
    pageMarginRight: 100,
    pageMarginTop: 100,
    pageMarginBottom: 100,
    scale: 40,
    breaks: 'auto',
    footer: 'none',
    header: 'auto',
    svgViewBox: false,
    svgHtml5: false,
    xmlIdSeed: 1,
    font: font,
  });
  if (!tk.loadData(fs.readFileSync(input, 'utf8'))) {
    console.error('verovio could not read ' + input);
    process.exit(1);
  }
  fs.writeFileSync(output, tk.renderToSVG(1));
};
