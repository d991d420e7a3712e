// The guitar chord drawer: the fret diagram of one chord (grid, nut, finger
// dots, open and muted strings, barres, base-fret label) and its name.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "GDI/GdiObjects.h"

#include <cstdint>

namespace bv {

class CDC;
class ScoreDrawContext;

// The chord-diagram record the drawer reads: byte 22 strings (high four
// bits) and frets shown (low four bits), byte 23 the base fret (low four
// bits), from byte 24 one 16-bit word per string, left to right: bits 0-3
// the fret of the mark, bits 4-5 the mark (1 dot, or open circle at fret 0;
// 2 muted), bit 7 a barre starts here, bits 8-11 its fret, bits 12-15 its
// last string.
inline constexpr int kChordRecordSize = 56;
inline constexpr int kChordRecordStringsAndFrets = 22;
inline constexpr int kChordRecordBaseFret = 23;
inline constexpr int kChordRecordStrings = 24;
inline constexpr int kChordRecordMaxStrings = 16;

// A font made for one text output: selected with a transparent background,
// a text colour and an alignment, all restored by the destructor.
class ScopedTextFont
{
public:
    ScopedTextFont(CDC* pDC, int height, const LOGFONT& font, UINT alignment, COLORREF colour);
    ~ScopedTextFont();
    ScopedTextFont(const ScopedTextFont&) = delete;
    ScopedTextFont& operator=(const ScopedTextFont&) = delete;

    bool IsMade() const { return m_bMade; }

private:
    CDC* m_pDC;
    CFont m_font;
    bool m_bMade = false;
    CFont* m_pPreviousFont = nullptr;
    int m_previousMode = 0;
    COLORREF m_previousColour = 0;
    UINT m_previousAlign = 0;
};

class CGuitarChordChunkDrawer
{
public:
    // chordData: the 56-byte record (not owned; Draw writes the defaults of
    // strings and frets into it). The name is taken over.
    CGuitarChordChunkDrawer(std::uint8_t* chordData, CString name, const LOGFONT& textFont, COLORREF chordColour);
    virtual ~CGuitarChordChunkDrawer();
    CGuitarChordChunkDrawer(const CGuitarChordChunkDrawer&) = delete;
    CGuitarChordChunkDrawer& operator=(const CGuitarChordChunkDrawer&) = delete;

    // 0: lengths in device units of the scale; 1: the scale in points
    // (x 72 / 2.54); other modes make every length 0.
    void SetUnitMode(int mode) { m_unitMode = mode; }
    int GetUnitMode() const { return m_unitMode; }

    // x the device x of the diagram's centre, y the device y of its bottom
    // fret line (the name's baseline when only the name is shown). Modes:
    // 0 diagram and small name, 1 diagram, 2 name only, others nothing.
    void Draw(CDC* pDC, ScoreDrawContext& context, int x, int y, int size, double scale, COLORREF gridColour,
              COLORREF markColour, int flags, int diagramMode);

    // ceil(U x size x k / 100); 0 in a unit mode other than 0 and 1.
    int ScaleCeil(double k) const;
    // Lengths of the last Draw: string and fret spacing (positive), origin
    // (the nut's left end) and the text colour.
    int GetStringSpacing() const { return m_stringSpacing; }
    int GetFretSpacing() const { return m_fretSpacing; }
    int GetOriginX() const { return m_originX; }
    int GetOriginY() const { return m_originY; }
    COLORREF GetTextColour() const { return m_textColour; }

protected:
    void DrawGrid();
    void DrawGridLine(int x1, int y, int x2, int thickness);
    void DrawFingerDot(int string, int fret);
    void DrawOpenString(int string);
    void DrawMutedString(int string);
    void DrawBarre(int firstString, int lastString, int fret);
    void DrawBaseFret();
    void DrawName(bool below, bool small);

private:
    double Unit() const;
    int Strings() const;
    int Frets() const;
    std::uint16_t StringWord(int string) const;
    // Pen and brush selected into the device context for one part.
    void SelectTools(CPen& pen, CBrush& brush);
    void RestoreTools();

    int m_unitMode = 0;
    std::uint8_t* m_pChord;
    CString m_name;
    LOGFONT m_textFont;
    COLORREF m_chordColour;

    CDC* m_pDC = nullptr;
    ScoreDrawContext* m_pContext = nullptr;
    double m_scale = 100.0;
    int m_size = 100;
    int m_originX = 0;
    int m_originY = 0;
    COLORREF m_gridColour = 0;
    COLORREF m_markColour = 0;
    COLORREF m_textColour = 0;
    int m_stringSpacing = 0;
    int m_fretSpacing = 0;
    CPen* m_pPreviousPen = nullptr;
    CBrush* m_pPreviousBrush = nullptr;
};

} // namespace bv
