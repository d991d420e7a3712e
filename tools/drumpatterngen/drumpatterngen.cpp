// Builds the built-in drum-pattern styles: reads the text descriptions and
// writes one ".bvd" file per style plus the resource list that compiles them
// in under ":/drum_patterns".
//
// A description:
//   [Name]
//   category: 0        index into the style categories
//   beats: 4           beats per measure
//   measures: 1        pattern length
//   grid: 2            cells per beat
//   36: x...x...       one line per General MIDI drum key: measures x beats x
//                      grid cells ('X' accent, 'x' normal, 'o' soft, '.' rest;
//                      blanks and '|' only separate)
//   length 36: 2       optional: a note of this key lasts that many cells
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One struck cell, ready to be written out. Position and duration are thousandths of a beat, the
// position counted from the start of its beat, so a duration can pass 1000 when a note outlasts
// the beat.
struct Event
{
    int measure, beat, position, key, duration, velocity, order;
};

// One "[Name]" section as read. main fills it line by line and checks it after the whole file is
// read; the defaults let a description leave out its header fields.
struct Style
{
    std::string name;
    int category = 0, beats = 1, measures = 1, grid = 1;
    // A list rather than a map: a key may have several lines, and their order decides the order of
    // events that fall together.
    std::vector<std::pair<int, std::string>> lines;
    std::map<int, int> lengths;
    // Line of the "[Name]" header, named in errors that are found after reading.
    int lineNo = 0;
};

// Also strips '\r', so a description with Windows line ends parses alike. Text of blanks alone
// gives an empty string.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Style names and paths go into an attribute and an element of the resource list, where a bare '&'
// or '<' would make the XML unreadable.
std::string XmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Low byte first, whatever the machine's own byte order. Higher bits than 16 are dropped; 500
// (0x1F4) becomes F4 01.
void Put16(std::string& out, int n)
{
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>((n >> 8) & 0xFF);
}

// Turns the lines of a style into the bytes of its file. Beats, measures and grid must be at least
// 1, which main checks first, since the code divides by them. On failure the reason is left in
// error, and that text is what main tests.
bool Build(const Style& style, std::string& bytes, std::string& error)
{
    const int cells = style.measures * style.beats * style.grid;
    std::vector<Event> events;
    int order = 0;
    for (const auto& [key, pattern] : style.lines) {
        std::string grid;
        for (char c : pattern) {
            if (c != ' ' && c != '|' && c != '\t')
                grid += c;
        }
        if (static_cast<int>(grid.size()) != cells) {
            error = "key " + std::to_string(key) + " has " + std::to_string(grid.size()) + " cells, not " +
                    std::to_string(cells);
            return false;
        }
        // A note lasts one cell unless the key has a "length" line, which then holds for all lines
        // of that key.
        const auto it = style.lengths.find(key);
        const int length = it == style.lengths.end() ? 1 : it->second;
        for (int i = 0; i < cells; ++i) {
            int velocity = 0;
            switch (grid[static_cast<std::size_t>(i)]) {
            case 'X': velocity = 120; break;
            case 'x': velocity = 96; break;
            case 'o': velocity = 58; break;
            case '.': break;
            default:
                error = std::string("bad cell '") + grid[static_cast<std::size_t>(i)] + "'";
                return false;
            }
            if (!velocity)
                continue;
            // Splits the cell number into measure, beat and position. With 4 beats and a grid of
            // 3, cell 17 is cell 5 of measure 1: beat 1, position 2 * 1000 / 3 = 666. Multiplying
            // first matters, as 2 / 3 in integers is 0.
            const int perMeasure = style.beats * style.grid;
            const int inMeasure = i % perMeasure;
            events.push_back({i / perMeasure, inMeasure / style.grid, (inMeasure % style.grid) * 1000 / style.grid,
                              key, length * 1000 / style.grid, velocity, order++});
        }
    }
    if (events.empty()) {
        error = "no events";
        return false;
    }
    // Events were gathered line by line, but the file holds them in time order. The stable sort
    // keeps those of the same moment in the order of their lines, so equal input gives equal
    // bytes.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.measure != b.measure)
            return a.measure < b.measure;
        if (a.beat != b.beat)
            return a.beat < b.beat;
        return a.position < b.position;
    });
    // The header takes 15 bytes: 4 for the letters, 2 for the number 1, 1 for the category, 2 each
    // for beats and measures, 4 for the event count. main cuts off exactly these 15 when it
    // compares styles, so both places must change together.
    bytes = "BVDP";
    Put16(bytes, 1);
    bytes += static_cast<char>(style.category);
    Put16(bytes, style.beats);
    Put16(bytes, style.measures);
    const auto count = static_cast<std::uint32_t>(events.size());
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((count >> (8 * i)) & 0xFF);
    // Nine bytes per event. The beat gets a single byte, hence the limit of 255 beats in main.
    for (const Event& e : events) {
        Put16(bytes, e.measure);
        bytes += static_cast<char>(e.beat);
        Put16(bytes, e.position);
        bytes += static_cast<char>(e.key);
        Put16(bytes, e.duration);
        bytes += static_cast<char>(e.velocity);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: drumpatterngen descriptions.txt out-folder out.qrc\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Style> styles;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // A '#' starts a comment, except on a line whose first character is '[', so that a style's
        // name may contain one.
        const auto hash = line.find('#');
        if (hash != std::string::npos && !(line.size() > 0 && line[0] == '['))
            line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            styles.push_back({});
            styles.back().name = line.substr(1, line.size() - 2);
            styles.back().lineNo = lineNo;
            continue;
        }
        if (styles.empty()) {
            std::cerr << argv[1] << ":" << lineNo << ": text before the first style\n";
            return 1;
        }
        Style& style = styles.back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            std::cerr << argv[1] << ":" << lineNo << ": no ':'\n";
            return 1;
        }
        const std::string field = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        // std::stoi throws on text that is no number or does not fit an int. A misspelt field name
        // is reported the same way, because the last branch tries to read it as a key.
        try {
            if (field == "category")
                style.category = std::stoi(value);
            else if (field == "beats")
                style.beats = std::stoi(value);
            else if (field == "measures")
                style.measures = std::stoi(value);
            else if (field == "grid")
                style.grid = std::stoi(value);
            else if (field.rfind("length ", 0) == 0)
                style.lengths[std::stoi(field.substr(7))] = std::stoi(value);
            else
                style.lines.emplace_back(std::stoi(field), value);
        } catch (const std::exception&) {
            std::cerr << argv[1] << ":" << lineNo << ": bad line\n";
            return 1;
        }
    }

    std::set<std::string> names;
    std::set<std::string> contents;
    std::ostringstream qrc;
    qrc << "<RCC>\n  <qresource prefix=\"/drum_patterns\">\n";
    for (const Style& style : styles) {
        std::string bytes, error;
        if (style.beats < 1 || style.beats > 255 || style.measures < 1 || style.grid < 1 || style.category < 0 ||
            style.category > 23)
            error = "bad header";
        else
            Build(style, bytes, error);
        // Each check runs only while error is still empty. A repeated name would overwrite the
        // file of the earlier style.
        if (error.empty() && !names.insert(style.name).second)
            error = "name used twice";
        // Compares the events without the header, so two styles that differ only in category,
        // beats or measures count as the same.
        if (error.empty() && !contents.insert(bytes.substr(15)).second)
            error = "same events as another style";
        if (!error.empty()) {
            std::cerr << argv[1] << ":" << style.lineNo << ": " << style.name << ": " << error << "\n";
            return 1;
        }
        // Files are written as the styles pass, so a bad style further down stops the run with
        // earlier files in place but no new resource list.
        const std::string path = std::string(argv[2]) + "/" + style.name + ".bvd";
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
        // The alias fixes the resource name to the style's name, independent of the output folder.
        qrc << "    <file alias=\"" << XmlEscape(style.name) << ".bvd\">" << XmlEscape(path) << "</file>\n";
    }
    qrc << "  </qresource>\n</RCC>\n";
    std::ofstream out(argv[3]);
    out << qrc.str();
    if (!out) {
        std::cerr << "cannot write " << argv[3] << "\n";
        return 1;
    }
    std::cout << styles.size() << " drum-pattern styles\n";
    return 0;
}
