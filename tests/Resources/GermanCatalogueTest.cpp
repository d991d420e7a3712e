// The German catalogue against the resource string table: every text that
// a user reads has a German translation that keeps what the program parses
// out of it, and the few texts German shares with English stay out of it.
#include "ResourceStrings.h"

#include "support/SourceTree.h"
#include "support/TranslationShape.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QXmlStreamReader>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace res = bv::res;

namespace {

// Texts that read the same in German; the catalogue has no different
// translation for them. Texts without a word (numbers, "%u: %s") and profile
// keys and registry paths are recognised by their form instead.
const char* const kGcSameInGerman[] = {
    // Names that something looks up: placeholder, fonts, files, addresses, the
    // cursor resource, the scrambled texts, the profile section, the maker.
    ":/cursors/palettes/Zoom.cur", "Arial", "Arial Bold", "Brevisto Manual.pdf", "Brevisto Quick Start.pdf",
    "Greiba Bfgery", "Iynkvev", "NULL", "Noterra", "Oerivfgb", "Recent File List", "Ryhfnyr", "Times New Roman",
    "Times New Roman Bold", "Times New Roman Bold Italic", "Times New Roman Italic", "Velkari",
    "https://www.velkari.com/brevisto/help/", "viewhlp.chm",
    // MIDI vocabulary: message and meta-event names, controller names, key-signature short names.
    " 1 - Modulation", " 5 - Portamento", " 66 - Sostenuto", " 68 - Legato", " 8 - Balance", " 84 - Portamento",
    "# Copyright", "# Instrument", "# Marker", "# Name",
    "# Tempo", "# Text", "1 b", "2 b", "3 b", "4 b", "5 b", "6 b", "7 b", "@ Balance", "@ Balance LSB", "@ Bank",
    "@ Bank LSB", "@ Modulation", "@ Modulation LSB", 
    "@ Sostenuto", "Active Sensing", "Bank", "C ", "Control Change", "Controller", "Frames", "General Midi", "MT32",
    "MTC Quarter Frame", "Note", "Note Off", "Note On", "Port", "Roland GS", "Start", "System Exclusive",
    "Timing Clock", "Yamaha XG",
    // Instrument and sound names that German uses as they are.
    "Agogo", "Banjo", "Bellsinger", "Cabasa", "Celesta", "Celesta 1", "Celesta 2", "Cello", "Cello 1", "Cello 2",
    "Claves", "Clavi 1", "Clavi 2", "Clavi 3", "Clavinet", "Doctor Solo", "Funny Vox", "Glockenspiel",
    "Jungle Tune", "Kalimba", "Koto", "Maracas", "Marimba", "Oboe", "Oboe 2001", "One Note Jam", "Pizzicato",
    "School Daze", "Shakuhachi", "Shamisen", "Shanai", "Sho", "Side Stick", "Sitar", "Soundtrack", "Taiko", "Tuba",
    "Vibraslap", "Woodblock",
    // Italian performance terms and other notation words German shares.
    "Accelerando\nAccelerando", "Acciaccatura\nAcciaccatura", "Adagio\nAdagio", "Allegretto\nAllegretto",
    "Allegro\nAllegro", "Andante\nAndante", "Appoggiatura\nAppoggiatura", "Arpeggio\nArpeggio",
    "Cluster\nCluster (Z)", "Coda\nCoda", "Crescendo\nCrescendo", "Da Capo\nDa Capo",
    "Da Capo Al Fine\nDa Capo Al Fine", "Da Capo Al Segno\nDa Capo Al Segno", "Da Capo al Coda\nDa Capo al Coda",
    "Dal Segno\nDal Segno", "Dal Segno al Coda\nDal Segno al Coda", "Dal Segno al Fine\nDal Segno al Fine",
    "Decrescendo\nDecrescendo", "Fine\nFine", "Forte\nForte", "Fortepiano\nFortepiano", "Fortissimo\nFortissimo",
    "Glissando", "Glissando\nGlissando", "Largo\nLargo", "Legato", "Legato\nLegato", "Lento\nLento", "Marcato",
    "Mezzoforte\nMezzoforte", "Mezzopiano\nMezzopiano", "Mordent", "Mordent\nMordent", "Ossia",
    "Ottava Alta\nOttava Alta", "Ottava Bassa\nOttava Bassa", "Pedal\nPedal", "Pianissimo\nPianissimo",
    "Piano\nPiano (P)", "Portato", "Prestissimo\nPrestissimo", "Presto\nPresto", "Ritenuto\nRitenuto",
    "Segno\nSegno", "Sforzando\nSforzando", "Sforzato\nSforzato", "Staccatissimo", "Staccato", "Staccato\nStaccato",
    "Swing", "TEMPO", "Tempo", "Tempo:", "Tenuto", "Tenuto\nTenuto", "Tremolo", "Tremolo\nTremolo",
    "a tempo\na tempo", "decel.\ndecel.", "fff\nfff", "ffff\nffff", "ppp\nppp", "pppp\npppp",
    // Units, paper sizes and file formats.
    "A3", "A4", "A4 (210 x 297 mm)", "A5", "B4", "B5", "Bitmap (*.bmp)", "Executive", "Format", "Hz", "Legal",
    "Letter", "MP3", "Mono", "RIFF MIDI", "Statement", "Stereo", "Tabloid", "Version", "WAVE", "cm", "dpi", "dpmm",
    "kbps", "mm",
    // Other words spelled the same.
    "Copyright", "Info: %1", "Information", "Instrument", "Layout", "OK", "Pause", "Position", "Scanner",
    "Soundfont", "Status", "Suffix", "System", "System %d", "Text", "Text\nText (Shift+T)", "Transposition",
};

// Matches by prefix and case. The line break or backslash is part of the prefix, so an ordinary
// caption such as "Settings" is not taken for a profile key.
bool GcIsProfileKeyOrPath(const QString& text)
{
    for (const char* prefix : {"Settings\n", "Toolbars\n", "ControlBars\n", "ControlBars\\", "Software\\"})
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// Loads the compiled catalogue once per test and keeps the list of shared words as a set for quick
// lookup.
class GermanCatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read from the build tree, so the catalogue has to be compiled first. A failed load is
        // fatal and keeps the test body from running; otherwise each lookup would come back empty
        // and bury the cause.
        ASSERT_TRUE(m_translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
        for (const char* text : kGcSameInGerman)
            m_same.insert(QString::fromUtf8(text));
    }

    // The resource texts are filed under the context "QObject". An empty string means that the
    // catalogue has no entry.
    QString German(const char* source) const { return m_translator.translate("QObject", source); }

    QTranslator m_translator;
    std::set<QString> m_same;
};

// Sorts each table entry into one of two groups. Texts that are not for translation, or read the
// same in German, may be missing from the catalogue or repeat the source; the rest must have a
// different text with the same placeholders and other parsed parts.
TEST_F(GermanCatalogueTest, EveryResourceTextHasAGermanTranslationOfTheSameShape)
{
    int translated = 0;
    for (std::size_t i = 0; i < res::ResourceStringCount(); ++i) {
        const res::ResourceStringEntry& e = res::ResourceStringEntries()[i];
        const QString source = QString::fromUtf8(e.text);
        const QString german = German(e.text);
        const std::string where = "id " + std::to_string(e.id) + " \"" + e.text + "\"";
        // The list, the prefixes and the test for words cover different reasons for leaving a text
        // alone; one of them is enough.
        if (!e.translated || m_same.count(source) || GcIsProfileKeyOrPath(source) || bvtest::HasNoWords(source)) {
            EXPECT_TRUE(german.isEmpty() || german == source) << where << " -> " << german.toStdString();
            continue;
        }
        EXPECT_FALSE(german.isEmpty()) << where << " has no German translation";
        // A translation equal to its source is either forgotten work or a shared word. The second
        // kind has to be entered in kGcSameInGerman, which makes it a deliberate choice.
        EXPECT_NE(german, source) << where << " is not in the same-in-German list";
        EXPECT_EQ(bvtest::TranslationShapeDifference(source, german), "")
            << where << " -> " << german.toStdString();
        ++translated;
    }
    // Guards against a pass in which nearly all entries were skipped, for instance because the
    // translated flags were lost.
    EXPECT_GT(translated, 1900);
}

// Tests the shape comparison itself, on which the catalogue tests rely: a comparison that accepted
// everything would let them pass.
TEST(GermanCatalogueShape, CheckCatchesChangesToWhatTheProgramParses)
{
    struct Case
    {
        const char* source;
        const char* translation;
        bool same;
    };
    // Printf placeholders take their arguments by position, so swapping %s and %i is an error,
    // while numbered ones such as %1 and %2 may change places. Lost line breaks, tabs, outer
    // blanks, mnemonics and filter bars are errors too. An ampersand before a blank is no
    // mnemonic, and the percent sign in "50%" is no placeholder, so those two rows pass.
    const Case cases[] = {
        {"Printing page %d of %d", "Seite %d von %d wird gedruckt", true},
        {"Part %2u, Track %2u: %s", "Stimme %2u, Spur %2u: %s", true},
        {"It appears you are adding %s to groups of %i symbols", "Gruppen von %i Symbolen mit %s", false},
        {"Track %2u", "Spur %2", false},
        {"Error at part %1 (%2)", "(%2) Fehler in Stimme %1", true},
        {"Save changes to %1?", "Änderungen speichern?", false},
        {"Undo the last action\nUndo", "Die letzte Aktion rückgängig machen", false},
        {"&Beam Notes\tB", "Noten &balken B", false},
        {"Sync&hronize", "Synchronisieren", false},
        {"Ties & Slurs", "Halte- & Legatobögen", true},
        {"Recognition of file: \n", "Erkennung der Datei:\n", false},
        {" at position %X", "an Position %X", false},
        {"Zoom 50%", "Zoom 50 %", true},
        {"Audio List (*.bal)|*.bal||", "Audioliste (*.bal)|*.bal|", false},
        {"Number of pages = %i\r\n", "Anzahl der Seiten = %i\n", false},
    };
    for (const Case& c : cases) {
        const std::string diff =
            bvtest::TranslationShapeDifference(QString::fromUtf8(c.source), QString::fromUtf8(c.translation));
        // An empty difference means the same shape, so a row fails both when a fault is missed and
        // when a good translation is rejected.
        EXPECT_EQ(diff.empty(), c.same) << c.source << " -> " << c.translation << ": " << diff;
    }
}

TEST_F(GermanCatalogueTest, DocumentTemplatesAndFiltersKeepTheirMachineParts)
{
    // Extensions and file-type ids of the document templates are matched
    // against files and the system, not read.
    for (unsigned id : {129u, 130u, 136u, 249u, 271u, 20752u, 20753u}) {
        const res::ResourceStringEntry* e = res::FindResourceString(id);
        ASSERT_NE(e, nullptr) << id;
        // A template text is seven fields separated by line breaks. Fields 0, 4 and 5 must match
        // the English ones exactly; the other four may be translated.
        const QStringList english = QString::fromUtf8(e->text).split(QLatin1Char('\n'));
        const QStringList german = German(e->text).split(QLatin1Char('\n'));
        ASSERT_EQ(english.size(), 7) << id;
        // Fatal, because fields are indexed below. A missing translation also stops here, since
        // splitting an empty string gives a single field.
        ASSERT_EQ(german.size(), 7) << id << " " << German(e->text).toStdString();
        EXPECT_EQ(german[0], english[0]) << id;
        EXPECT_EQ(german[4], english[4]) << id;
        EXPECT_EQ(german[5], english[5]) << id;
    }
    // A file-dialog filter alternates names and patterns; the patterns stay.
    int filters = 0;
    for (std::size_t i = 0; i < res::ResourceStringCount(); ++i) {
        const res::ResourceStringEntry& e = res::ResourceStringEntries()[i];
        const QString source = QString::fromUtf8(e.text);
        // A bar marks a filter text here; other entries do not have one.
        if (!source.contains(QLatin1Char('|')))
            continue;
        ++filters;
        const QStringList english = source.split(QLatin1Char('|'));
        const QStringList german = German(e.text).split(QLatin1Char('|'));
        ASSERT_EQ(german.size(), english.size()) << e.id;
        // Names stand at even positions and patterns at odd ones. "Audio List (*.bal)|*.bal||"
        // splits into four parts, of which part 1, "*.bal", and part 3, which is empty, must stay
        // the same.
        for (qsizetype k = 1; k < english.size(); k += 2)
            EXPECT_EQ(german[k], english[k]) << e.id;
    }
    // Without a lower bound the loop would also pass if it met no filter at all.
    EXPECT_GE(filters, 2);
}

// Looks from the list back to the table. An entry whose resource text was changed or removed would
// otherwise stay behind unnoticed and excuse a later text with the same wording.
TEST_F(GermanCatalogueTest, SameInGermanListNamesOnlyTableTexts)
{
    std::set<QString> texts;
    for (std::size_t i = 0; i < res::ResourceStringCount(); ++i)
        texts.insert(QString::fromUtf8(res::ResourceStringEntries()[i].text));
    for (const QString& same : m_same)
        EXPECT_TRUE(texts.count(same)) << "\"" << same.toStdString() << "\" is no longer a resource text";
}

// ---------------------------------------------------------------------------
// Texts the sources mark for translation themselves (QT_TRANSLATE_NOOP and
// QCoreApplication::translate with a literal): the program names of the
// translatable instrument kind, the score's text and property captions, and
// the palettes' tool-search keys.

// Files whose marked texts are held to a German translation.
const char* const kGcMarkedTextDirs[] = {"Source/IO"};
// Single files read in addition to the directories above; a file that also lies in one of those
// directories would be counted twice.
const char* const kGcMarkedTextFiles[] = {"Source/Score/Pagging/ToolSearch.cpp"};

// Marked texts that read the same in German: instrument names German uses as
// they are.
const char* const kGcMarkedSameInGerman[] = {
    "Agogo", "Bandoneon", "Banjo", "Cello", "Charang", "Clavinet", "Fantasia", "Glockenspiel", "Honky-Tonk",
    "Kalimba", "Koto", "Marimba", "Oboe", "Polysynth", "Shakuhachi", "Shamisen", "Shenai", "Sitar", "Soundtrack",
    "Tuba",
};

// One marked literal as found in a source file. Context and unescaped text together form the key
// for the catalogue lookup; the file name serves only the failure messages.
struct GcMarkedText
{
    QString context;
    QString text;
    QString file;
};

// The C escapes the marked literals use; anything else is reported.
bool GcUnescape(const QString& literal, QString& text)
{
    text.clear();
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] != QLatin1Char('\\')) {
            text += literal[i];
            continue;
        }
        // Steps onto the character after the backslash, and the loop's own step then passes it. A
        // backslash at the very end has nothing to escape and is refused. On a refusal the text
        // holds what was read up to that point.
        if (++i == literal.size())
            return false;
        switch (literal[i].unicode()) {
        case 'n': text += QLatin1Char('\n'); break;
        case 't': text += QLatin1Char('\t'); break;
        case '"': text += QLatin1Char('"'); break;
        case '\\': text += QLatin1Char('\\'); break;
        default: return false;
        }
    }
    return true;
}

// Collects the marked texts by searching the source files with a pattern, not by parsing C++.
// Repeated marks are kept, so the totals in the test count marks and not distinct texts.
std::vector<GcMarkedText> GcMarkedTexts()
{
    QStringList files;
    for (const char* dir : kGcMarkedTextDirs) {
        // Takes in subdirectories, so a new source file below the directory is covered without a
        // change here.
        QDirIterator it(bv::test::SourcePath(dir), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    for (const char* file : kGcMarkedTextFiles)
        files << bv::test::SourcePath(file);
    // The directory iterator promises no order; sorting makes failures come out in the same
    // sequence on each run.
    files.sort();

    // Group 1 is the context and group 2 the text with its escapes still in place. The text part
    // accepts a backslash with any character after it, so an escaped quote does not end the
    // literal. The raw string needs its own delimiter because the pattern contains a bracket
    // followed by a quote.
    static const QRegularExpression marked(QStringLiteral(
        R"re((?:QT_TRANSLATE_NOOP|QCoreApplication::translate)\(\s*"([^"]*)"\s*,\s*"((?:[^"\\]|\\.)*)")re"));
    std::vector<GcMarkedText> texts;
    for (const QString& path : files) {
        QFile file(path);
        // A fatal assertion is not possible in a function that returns a value. A file that cannot
        // be opened is reported and then adds no texts.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        auto it = marked.globalMatch(source);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            QString text;
            // The literal holds a backslash and a letter where the running program has a line
            // break, and the catalogue is asked with the latter, so the escapes must be resolved
            // first.
            EXPECT_TRUE(GcUnescape(m.captured(2), text)) << path.toStdString() << ": " << m.captured(2).toStdString();
            texts.push_back({m.captured(1), text, QFileInfo(path).fileName()});
        }
    }
    return texts;
}

// Applies the rules of the resource table test to the marked texts, but asks in the context each
// mark names and uses a list of shared words of its own.
TEST_F(GermanCatalogueTest, EveryMarkedTextHasAGermanTranslationOfTheSameShape)
{
    const std::vector<GcMarkedText> texts = GcMarkedTexts();
    std::set<QString> same;
    for (const char* text : kGcMarkedSameInGerman)
        same.insert(QString::fromUtf8(text));
    std::set<QString> sameSeen;
    std::map<QString, int> perContext;
    for (const GcMarkedText& t : texts) {
        const QString german = m_translator.translate(t.context.toUtf8().constData(), t.text.toUtf8().constData());
        const std::string where =
            t.file.toStdString() + ", " + t.context.toStdString() + ": \"" + t.text.toStdString() + "\"";
        // Counted before the shared words are skipped, so the totals below include them.
        ++perContext[t.context];
        if (same.count(t.text)) {
            // Remembers which list entries were really met, for the check after the loop.
            sameSeen.insert(t.text);
            EXPECT_TRUE(german.isEmpty() || german == t.text) << where << " -> " << german.toStdString();
            continue;
        }
        EXPECT_FALSE(german.isEmpty()) << where << " has no German translation";
        EXPECT_NE(german, t.text) << where << " is not in the marked same-in-German list";
        EXPECT_EQ(bvtest::TranslationShapeDifference(t.text, german), "") << where << " -> " << german.toStdString();
    }
    // The 128 program names and three captions, and the 166 search keys.
    EXPECT_EQ(perContext[QStringLiteral("QObject")], 131);
    // The exact totals reveal a mark that the pattern no longer finds, which would otherwise just
    // drop out of the test. A deliberate new mark means raising the number.
    EXPECT_EQ(perContext[QStringLiteral("CToolSearchModel")], 166);
    // An entry that no source file marks any more has to leave the list.
    for (const QString& text : same)
        EXPECT_TRUE(sameSeen.count(text)) << "\"" << text.toStdString() << "\" is no longer a marked text";
}

TEST(GermanCatalogueFile, EachContextListsASourceOnce)
{
    // With two entries for one source lrelease silently keeps one of them.
    const QString path =
        bv::test::SourcePath("Source/Resources/translations/Brevisto_de.ts");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    // Sources are kept per context, since the same text may rightly occur in two contexts.
    std::map<QString, std::set<QString>> seen;
    QString context;
    int messages = 0;
    while (!xml.atEnd()) {
        if (!xml.readNext() || !xml.isStartElement())
            continue;
        // In the catalogue a context's name comes before its messages, so the value read here
        // applies to the sources that follow until the next name.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            const QString source = xml.readElementText();
            // insert reports false in second when the text is already there. Only the source text
            // is compared, so two entries that differ in nothing but their comment count as a
            // repetition.
            EXPECT_TRUE(seen[context].insert(source).second)
                << context.toStdString() << ": \"" << source.toStdString() << "\" twice";
            ++messages;
        }
    }
    // atEnd also becomes true after a parse error, so broken XML would end the loop early and look
    // like a short catalogue without repetitions.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Shows that the messages were really reached, since a file without source elements would pass
    // the checks above.
    EXPECT_GT(messages, 2000);
}

} // namespace
