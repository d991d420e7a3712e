/*
 * Turns a pitch number and a key signature into octave, step and accidental. SpellPitch picks a
 * row by pitch class and a column by key, reads the cell from a table decoded out of the strings
 * on first use, then corrects the octave where the spelling crosses the B to C boundary.
 */
#include "MIDI/SpellPitch.h"

#include <algorithm>

namespace bv {

namespace spellpitch {

// One row per pitch class, one cell per key index 0 (seven flats) to 14
// (seven sharps): the step letter, then "bb", "b", "", "#" or "x".
const char* const kTable[12][15] = {
    {"Dbb", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "B#", "C", "B#", "B#"},
    {"Db", "Db", "Db", "Db", "Db", "Db", "C#", "Db", "C#", "C#", "C#", "C#", "C#", "C#", "C#"},
    {"Ebb", "D", "Ebb", "D", "D", "D", "D", "D", "D", "D", "D", "D", "D", "Cx", "D"},
    {"Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "D#", "Eb", "D#", "D#", "D#", "D#", "D#"},
    {"Fb", "Fb", "Fb", "E", "Fb", "E", "E", "E", "E", "E", "E", "E", "E", "E", "E"},
    {"F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "E#", "F", "E#", "E#", "E#"},
    {"Gb", "Gb", "Gb", "Gb", "Gb", "F#", "Gb", "F#", "F#", "F#", "F#", "F#", "F#", "F#", "F#"},
    {"G", "Abb", "G", "G", "G", "G", "G", "G", "G", "G", "G", "G", "Fx", "G", "Fx"},
    {"Ab", "Ab", "Ab", "Ab", "Ab", "Ab", "Ab", "G#", "Ab", "G#", "G#", "G#", "G#", "G#", "G#"},
    {"Bbb", "Bbb", "A", "Bbb", "A", "A", "A", "A", "A", "A", "A", "A", "A", "A", "Gx"},
    {"Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "A#", "Bb", "A#", "A#", "A#", "A#"},
    {"Cb", "Cb", "Cb", "Cb", "B", "Cb", "B", "B", "B", "B", "B", "B", "B", "B", "B"},
};

// The step counts from 0 for C to 6 for B; the accidental is 0 for none, 32 for flat, 48 for
// double flat, 128 for sharp and 192 for double sharp.
struct Cell
{
    signed char step;
    unsigned char accidental;
};

// The table decoded once (the pitch-spelling table of a score document
// never changes).
struct PitchSpellingTable
{
    Cell cells[12][15];

    PitchSpellingTable()
    {
        for (int c = 0; c < 12; ++c) {
            for (int k = 0; k < 15; ++k) {
                const char* p = kTable[c][k];
                static const char kLetters[] = "CDEFGAB";
                int nStep = 0;
                // Each cell must begin with one of the seven letters, because a match is all that
                // stops this loop.
                while (kLetters[nStep] != p[0])
                    ++nStep;
                const char* sign = p + 1;
                int nAccidental = 0;
                if (sign[0] == 'b')
                    nAccidental = sign[1] == 'b' ? 48 : 32;
                else if (sign[0] == '#')
                    nAccidental = 128;
                else if (sign[0] == 'x')
                    nAccidental = 192;
                cells[c][k] = {static_cast<signed char>(nStep), static_cast<unsigned char>(nAccidental)};
            }
        }
    }
};

const PitchSpellingTable& InitPitchSpellingTable()
{
    // A function-local static is built once, on the first call, and later calls share it.
    static const PitchSpellingTable table;
    return table;
}

} // namespace spellpitch

// Pitch 60 in seven sharps has class 0 and octave 5; column 14 holds "B#", so the result is step
// 6, accidental 128 and octave 4.
void SpellPitch(int nPitch, int nFamily, int nCount, int& nOctave, int& nStep, int& nAccidental)
{
    // The second modulo keeps the row index in 0 to 11 for negative pitches: -1 gives class 11 and
    // octave -1.
    const int nClass = ((nPitch % 12) + 12) % 12;
    nOctave = (nPitch - nClass) / 12;
    // The clamp keeps the column within 0 to 14; a family that is neither sharps nor flats stays
    // at 7.
    const int n = std::clamp(nCount, 0, 7);
    int nIndex = 7;
    if (nFamily == kKeyFamilySharps)
        nIndex = 7 + n;
    else if (nFamily == kKeyFamilyFlats)
        nIndex = 7 - n;
    const spellpitch::Cell cell = spellpitch::InitPitchSpellingTable().cells[nClass][nIndex];
    nStep = cell.step;
    nAccidental = cell.accidental;
    // B sharp sounds C of the octave above its own line, C flat B below.
    if (nClass == 0 && nStep == 6)
        --nOctave;
    else if (nClass == 11 && nStep == 0)
        ++nOctave;
}

} // namespace bv
