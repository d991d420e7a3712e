// Helper of the end-to-end test of recognising a page image in the running
// program.
//
//   recognition_report_check write-tiff OUT [PAGE]
//       writes a page of the recognition kit (by default "piano": five
//       systems of two braced staves; 300 dpi) as a Group 4 TIFF.
//   recognition_report_check check REPORT
//       checks the program's report (--report-open with
//       --begin-recognition): the Begin Recognition dialog was shown, and a
//       score frame holds one part whose first system shows two staves of
//       five lines; status 1 with the reasons otherwise.
//   recognition_report_check check-notes REPORT KEYS
//       checks the report of --begin-recognition with --play-to-end: the
//       sequence Space plays of the recognised score has its notes on
//       port 1, in time order, on the keys KEYS (comma separated, notes of
//       one time rising). Whether the sound device started in time is the
//       sound test's question.
#include "Kit.h"

#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

int fail(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

int writeTiff(const char* path, const char* page)
{
    const std::vector<omrkit::PageSpec> pages = omrkit::StandardPages();
    const omrkit::PageSpec* pSpec = omrkit::FindPage(pages, page);
    if (!pSpec)
        return fail(std::string("no kit page ") + page);
    omrkit::Variant variant;
    variant.name = "e2e";
    const omrkit::RenderedPage drawn = omrkit::Render(*pSpec, variant);
    bv::CGear gear;
    if (gear.SetImage(drawn.bilevel.get()) != 0 || gear.SaveImageFile(path, bv::kImageFormatSaveG4, 0) != 0)
        return fail("the page could not be written");
    return 0;
}

int check(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report");
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    std::string reasons;
    bool bDialog = false;
    for (const QJsonValue& shown : report["dialogs"].toArray())
        bDialog = bDialog || shown.toObject()["title"].toString() == "Begin Recognition";
    if (!bDialog)
        reasons += "the Begin Recognition dialog was not shown\n";
    bool bScore = false;
    for (const QJsonValue& frame : report["frames"].toArray())
        bScore = bScore || (frame.toObject()["frame"].toString() == "CEMFFrame" && frame.toObject()["parts"].toInt() == 1);
    if (!bScore)
        reasons += "no score frame with one part\n";
    const QJsonArray staves = report["staves"].toArray();
    if (staves.size() != 2)
        reasons += "the first system shows " + std::to_string(staves.size()) + " staves, not 2\n";
    for (const QJsonValue& staff : staves)
        if (staff.toObject()["lines"].toArray().size() != 5)
            reasons += "a staff without five lines\n";
    if (!report["messages"].toArray().isEmpty())
        reasons += "messages were shown: " + QJsonDocument(report["messages"].toArray()).toJson().toStdString();
    if (!reasons.empty())
        return fail(reasons + QJsonDocument(report).toJson().toStdString());
    return 0;
}

int checkNotes(const char* path, const QString& keyList)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report");
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject play = report["play"].toObject();
    std::string reasons;
    std::vector<std::pair<int, int>> notes;
    // The notes sent to port 1, Soundfont A of a new user's sound setup.
    for (const QJsonValue& value : play["notes"].toArray())
        if (value.toObject()["port"].toInt() == 1)
            notes.emplace_back(value.toObject()["time"].toInt(), value.toObject()["key"].toInt());
    std::sort(notes.begin(), notes.end());
    QString keys;
    for (const auto& [time, key] : notes)
        keys += (keys.isEmpty() ? "" : ",") + QString::number(key);
    if (keys != keyList)
        reasons += "the score played the keys " + keys.toStdString() + ", not " + keyList.toStdString() + "\n";
    if (!reasons.empty())
        return fail(reasons + QJsonDocument(report).toJson().toStdString());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "write-tiff")
        return writeTiff(argv[2], argc == 4 ? argv[3] : "piano");
    if (argc == 4 && std::string(argv[1]) == "check-notes")
        return checkNotes(argv[2], QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::string(argv[1]) == "check")
        return check(argv[2]);
    return fail("usage: recognition_report_check write-tiff OUT [PAGE] | check REPORT | check-notes REPORT KEYS");
}
