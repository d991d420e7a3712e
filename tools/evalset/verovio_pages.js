// Engraves a MusicXML file with Verovio: writes PREFIX-N.svg per page and
// prints the page count. Usage: node verovio_pages.js MODULE_DIR FILE PREFIX [OPTIONS_JSON]
// OPTIONS_JSON: toolkit options laid over the defaults below (a style's
// font, line and stem widths, spacing, page size).
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleDir, input, prefix, styleJson] = process.argv.slice(2);
const verovio = require(path.join(moduleDir, 'node_modules', 'verovio'));

verovio.module.onRuntimeInitialized = () => {
  const tk = new verovio.toolkit();
  const options = {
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
  };
  Object.assign(options, styleJson ? JSON.parse(styleJson) : {});
  tk.setOptions(options);
  if (!tk.loadData(fs.readFileSync(input, 'utf8'))) {
    console.error('verovio could not read ' + input);
    process.exit(1);
  }
  const pages = tk.getPageCount();
  for (let p = 1; p <= pages; ++p)
    fs.writeFileSync(`${prefix}-${p}.svg`, tk.renderToSVG(p));
  console.log(pages);
};
