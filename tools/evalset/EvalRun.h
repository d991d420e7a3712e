// The evaluation set made, its pages recognised through scoredump
// --recognize, one process per page, and scored against their truth.
#pragma once

#include "EvalScore.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace bv::evalset {

struct RunOptions
{
    QString sourceRoot;        // the checkout (tools/evalset/make_set.py)
    QString setFolder;         // where the set is made and kept
    QString subset = "full";   // "full" or "ci" (the pieces marked so in seeds.json)
    QStringList styles;        // engraving styles (tools/evalset/styles.py); empty: all
    QStringList variants;      // 300, 200, 400, turned, speckled and the scans; empty: all
    QStringList kinds;         // kinds of piece (tools/evalset/musicgen.py); empty: all
    QString scoredump;         // the scoredump program
    QString pageTool;          // the pagevariants program
    QString pdfConverter;      // the program's pdf2img64, for the pages given as PDF
    int jobs = 1;              // pages recognised at once
    int workers = 0;           // scoredump's workers; 0: the program's count
    bool text = false;         // text recognition on (off by default, as in the program)
    int pageTimeoutSeconds = 600;
};

struct PageResult
{
    QString piece;
    QString style;             // the engraving style (an engraver and its options)
    QString half;              // "dev" or "test": the half of the set its piece belongs to
    QString variant;
    QString image;             // below the set folder (of a piece of several pages, its first)
    QStringList images;        // every page of the piece, in order, recognised as one job
    Counts counts;
    double seconds = 0;        // wall time of the recognising process (and of a PDF's conversion)
    SymbolCounts symbolsPrinted{};
    SymbolCounts symbolsFound{};
    QString error;             // recognition failed: every truth item counts missing
};

// Runs tools/evalset/make_set.py; false and its message when it fails.
bool MakeSet(const RunOptions& options, QString& error);

// Every piece of the made set's manifest (of the wanted styles and
// variants) recognised and scored, the pages of a piece of several pages
// queued together as one recognition job, as a user queues the pages of a
// scan. A page given as a PDF is first turned into a grey TIFF by the PDF
// converter as the program runs it.
bool RunSet(const RunOptions& options, std::vector<PageResult>& results, QString& error);

} // namespace bv::evalset
