// The drawing context of score drawing: the bound device context and the
// scale, the font roles, the colour table with the state colours, the pen,
// brush, text-colour and raster-operation stacks, the registered page and
// staff geometry with the staff-position conversions, and the drawing
// routines of the notation symbols.
//
// Units: score lengths are 1/360 mm; device length = score length x scale /
// 100, truncated toward zero. Staff positions count half-spaces upward in
// their low 16 bits (0x8000 the bottom line of a five-line staff, 0x8008 its
// top line); 0x10000 names the next staff down and 0x200000 the previous
// staff up. A fine position is a position shifted left by 8 bits plus a
// fraction 0-255 of a half-space upward (staff flags 0x1000000, 0x20000000).
// Colours are red | green << 8 | blue << 16.
//
// Every routine draws nothing and pushes nothing without a bound device
// context, and pops exactly what it pushed.
#pragma once

#include "UI/Drawing/TextStyleRecord.h"

#include "AfxGeometry.h"
#include "AfxString.h"
#include "AfxTypes.h"
#include "GDI/GdiObjects.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace bv {

class CDC;
class IPropertiesOwner;
struct DisplayItem;
struct ArticulationStack;
class CBitmap;
class CGuitarChordChunkDrawer;

// A shape handle as the overlay drawer sees it: its point (x in score units
// relative to the x origin, a fine position) and where it was last drawn.
struct ShapeHandle
{
    int x = 0;
    int finePosition = 0;
    int deviceX = 0;
    int deviceY = 0;
};

// A layout object of the score model (page layout, staff-row layout), known
// to the drawing context only as a key.
using LayoutKey = const void*;

// What the chord drawer gets of a guitar chord: the diagram (strings and
// frets as drawn, the fret the diagram starts at, one code per string:
// bits 0-3 fret, 0x10 played, 0x20 muted, 0x80 a barre to the string in
// bits 12-15 at the fret in bits 8-11), the name, its font and colour, the
// diagram scale in per cent and the display mode.
struct GuitarChordDrawing
{
    int strings = 6;
    int frets = 5;
    int startFret = 0;
    std::array<std::uint16_t, 16> codes{};
    CString name;
    CString fontFace;
    int fontHeight = 0;
    int fontWeight = 400;
    bool italic = false;
    COLORREF colour = 0;
    int scale = 100;
    int mode = 0;
    int flags = 0; // the element's drawing flags
};

// A horizontal range in which a staff row is shown, in score units relative
// to the x origin of the row.
struct StaffRange
{
    int left = 0;
    int right = 0;
};
using StaffRangeList = std::vector<StaffRange>;

// Flags of a registered staff row.
inline constexpr int kStaffFirstInLine = 1;  // no staff above to move to
inline constexpr int kStaffLastInLine = 2;   // no staff below
inline constexpr int kStaffJoinsAbove = 4;   // the barline joins the staff above
inline constexpr int kStaffMayPassThrough = 8; // a barline may pass where the staff is not shown

// Drawing flags of the elements' draw operations.
inline constexpr int kDrawSelected = 0x1;
inline constexpr int kDrawHighlighted = 0x2;
inline constexpr int kDrawHighlightedEvent = 0x4;
inline constexpr int kDrawFullColour = 0x8;
inline constexpr int kDrawHidden = 0x10;
inline constexpr int kDrawBackground = 0x20;
inline constexpr int kDrawExplicitColour = 0x40;
inline constexpr int kDrawBlack = 0x80;
inline constexpr int kDrawSlurColour = 0x100;
inline constexpr int kDrawShapeHandles = 0x1000;
inline constexpr int kDrawHiddenShown = 0x2000;

// Colour roles of the colour table.
enum ScoreColourRole
{
    kColourVoice1 = 0,
    kColourVoice2 = 1,
    kColourVoice3 = 2,
    kColourVoice4 = 3,
    kColourHidden = 4,
    kColourHiddenVoice1 = 5,
    kColourHiddenVoice2 = 6,
    kColourHiddenVoice3 = 7,
    kColourHiddenVoice4 = 8,
    kColourSelected = 9,
    kColourHighlighted = 10,
    kColourHighlightedEvent = 11,
    kColourPageBackground = 12,
    kColourImagePageBackground = 13,
    kColourError = 14,
    kColourSelectedMeasure = 15,
    kColourMargins = 16,
    kColourSlurs = 17,
    kColourRoleCount = 18
};

// The word a dynamic of a kind prints ("mf"); empty for kinds 0 to 2 and
// outside 3 to 15.
const char* DynamicKindWord(int kind);

// Application settings of the colours.
inline constexpr UINT kSettingDefaultColour = 1552;
inline constexpr UINT kSettingPrintColours = 1539;
inline constexpr UINT kSettingScoreColouring = 160;
// The setting of each colour role, and its factory value.
UINT ScoreColourSetting(int role);
COLORREF ScoreColourDefault(int role);

// Font roles (see SelectFontRole).
inline constexpr int kFontRoleCount = 21;

// Text alignments used by the glyph and text operations.
inline constexpr UINT kAlignBaselineLeft = 24;
inline constexpr UINT kAlignBaselineRight = 26;
inline constexpr UINT kAlignBaselineCentre = 30;
inline constexpr UINT kAlignTopLeft = 0;
inline constexpr UINT kAlignTopCentre = 6;
inline constexpr UINT kAlignBottomCentre = 14;

struct StaffGeometry
{
    int topLineY = 0;            // device
    int lineSpacing = 2;         // device, at least 2
    double lineSpacingExact = 0; // device, unrounded
    int horizontalStart = 0;     // score units: the row's left offset + the x origin
    int spaceAbove = 0;          // device
    int spaceBelow = 0;          // device
    int rowsInLine = 1;
    int topPosition = 0x8008;
    int bottomPosition = 0x8000;
    bool ranged = false;
    StaffRangeList ranges;
    int flags = 0;
    int staffNumber = 0;

    // (top position - bottom position) / 2 x line spacing below the top line.
    int BottomLineY() const { return topLineY + (topPosition - bottomPosition) / 2 * lineSpacing; }
    // Whether the row is shown at x (score units relative to its x origin).
    bool IsShownAt(int x) const;
};

struct PageGeometry
{
    std::vector<StaffGeometry> staves;
    int left = 0;   // score units
    int top = 0;
    int right = 0;
    int bottom = 0;
    int topMargin = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int bottomMargin = 0;
};

class ScoreDrawContext
{
public:
    // textStyles: the score's style list, not owned (may be null).
    explicit ScoreDrawContext(const TextStyleArray* textStyles = nullptr);
    virtual ~ScoreDrawContext();
    ScoreDrawContext(const ScoreDrawContext&) = delete;
    ScoreDrawContext& operator=(const ScoreDrawContext&) = delete;

    // ---- Binding -------------------------------------------------------
    // Binds the device context for one drawing pass, loads the colours from
    // the application settings, sets the stem width and drops the fonts.
    void Attach(CDC* pDC, bool monochrome, bool printing);
    // Unbinds the device context; the device context gets back the font it
    // had before the pass.
    void Detach();
    CDC* GetDC() const { return m_pDC; }
    bool IsMonochrome() const { return m_bMonochrome; }
    bool IsPrinting() const { return m_bPrinting; }

    double GetScale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }
    int GetStemWidth() const { return m_stemWidth; }
    int GetTextSpacing() const { return m_textSpacing; }
    bool GetColouredVoices() const { return m_bColouredVoices; }
    void SetColouredVoices(bool on) { m_bColouredVoices = on; }
    // Application setting 160 as the coloured-voices switch (on without settings).
    static bool ColouredVoicesFromSettings();
    int GetPageShadow() const { return m_pageShadow; }
    const TextStyleArray* GetTextStyles() const { return m_pTextStyles; }
    // Binds the score's style list (not owned; null: none). The list is
    // replaced when a file is read, so it is bound again at each pass.
    void SetTextStyles(const TextStyleArray* textStyles) { m_pTextStyles = textStyles; }
    // The extent of all registered pages (score units).
    int GetExtentWidth() const { return m_extentWidth; }
    int GetExtentHeight() const { return m_extentHeight; }

    // ---- Font roles ----------------------------------------------------
    void InitFonts();
    void DestroyFonts();
    // Binds the font cache to a device context and sizes: S the staff line
    // spacing, T the text line spacing, scale the zoom. The fonts are kept
    // while all four are unchanged.
    void PrepareFonts(CDC* pDC, int lineSpacing, int textSpacing, double scale);
    void SelectFontRole(int role);
    void DropFonts();
    // The document whose settings give the text-style fonts (null: none).
    void SetStyleOwner(IPropertiesOwner* pOwner) { m_pStyleOwner = pOwner; }
    IPropertiesOwner* GetStyleOwner() const { return m_pStyleOwner; }
    bool IsFontRoleCreated(int role) const;
    int GetFontRoleHeight(int role) const;
    const CFont* GetFontRoleFont(int role) const;
    int GetFontSpacing() const { return m_fontSpacing; }
    int GetFontTextSpacing() const { return m_fontTextSpacing; }
    int GetChordTextSize() const { return m_chordTextSize; }
    int GetWholeScale() const { return m_wholeScale; }
    CDC* GetFontDC() const { return m_pFontDC; }
    // Fonts made since construction.
    long GetFontsMade() const { return m_fontsMade; }

    // ---- Geometry ------------------------------------------------------
    void ResetGeometry(int arrangementMode);
    void RegisterPage(LayoutKey pageLayout, int width, int height, int leftMargin, int topMargin,
                      int rightMargin, int bottomMargin, int titleHeight, int composerHeight,
                      bool startsRow);
    void RegisterStaff(int staffNumber, LayoutKey staffRowLayout, int xOffset, int spaceAbove,
                       int lineSpacing, int spaceBelow, int rowsInLine, bool joinsAbove,
                       bool mayPassThrough, bool isFirstRow, bool isLastRow, bool ranged,
                       const StaffRangeList& ranges, int topPosition, int bottomPosition);
    void ComputeTextSpacing();
    void SetCurrentObject(LayoutKey layoutObject);
    LayoutKey GetCurrentObject() const { return m_currentObject; }
    int GetCurrentPage() const { return m_currentPage; }
    int GetCurrentStaff() const { return m_currentStaff; }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    // The registered page, or null.
    const PageGeometry* GetPageGeometry(int page) const;
    // The current staff row of the current page (clamped into its rows), or null.
    const StaffGeometry* GetCurrentStaffGeometry() const;
    int GetStaffHeightOf(LayoutKey staffRowLayout);
    CPoint GetStaffOrigin(LayoutKey staffRowLayout);
    int FindPage(CPoint point) const;
    // The index of the registered page, or -1.
    int FindPageIndex(LayoutKey pageLayout) const;
    CPoint GetPageOrigin(int page) const;
    CPoint GetPageOriginScaled(int page) const;
    CPoint GetPageOriginChecked(int page) const;
    CRect GetPageRect(int page) const;
    CRect GetPageShadowRect(int page) const;
    void MoveToStaffX();
    void PushXOrigin();
    void PopXOrigin();
    int GetXOrigin() const { return m_xOrigin; }
    void SetXOrigin(int x) { m_xOrigin = x; }
    int GetYCursor() const { return m_yCursor; }
    // Moves the placement cursor down (score units), between registered rows.
    void AdvanceYCursor(int delta) { m_yCursor += delta; }
    int GetXOriginDepth() const { return static_cast<int>(m_xOriginStack.size()); }
    void SetStaffRanges(const StaffRangeList& ranges);

    // ---- Conversions ---------------------------------------------------
    // Device x of a score x relative to the x origin.
    int DeviceX(int x) const;
    // trunc(value x scale / 100).
    int Scaled(int value) const;
    int PositionToY(int position) const;
    int FinePositionToY(int finePosition) const;
    double FinePositionToYExact(int finePosition) const;
    int NearestPosition(int y, int page, int staff) const;
    int YToStaffPosition(int y, bool allowNeighbours, int hint) const;
    int YToPosition(int y, bool allowNeighbours, int hint) const;
    int YToLinePosition(int y) const;
    // Device y of a lyric line; needs the text drawer for the line height
    // (see TextLineHeight).
    int LyricLineY(int finePosition, int lines, int eighths);

    // ---- Colours and drawing objects -----------------------------------
    COLORREF GetStateColor(int voice, int flags, COLORREF colour) const;
    COLORREF GetColourRole(int role) const;
    COLORREF GetDefaultColour() const { return m_defaultColour; }
    void PushObjectColors(int flags, int voice, COLORREF colour);
    void PushColors(COLORREF colour);
    void PopColors(int n);
    void PushPen(COLORREF colour, int width, int style);
    void PushBrush(COLORREF colour);
    void PushTextColor(COLORREF colour);
    void PushRasterOp(int mode);
    void PopPens(int n);
    void PopBrushes(int n);
    void PopTextColors(int n);
    void PopRasterOps(int n);
    int GetPenDepth() const { return static_cast<int>(m_penStack.size()); }
    int GetBrushDepth() const { return static_cast<int>(m_brushStack.size()); }
    int GetTextColorDepth() const { return static_cast<int>(m_textColourStack.size()); }
    int GetRasterOpDepth() const { return static_cast<int>(m_rasterOpStack.size()); }

    // ---- Pages and clipping --------------------------------------------
    void DrawPage(LayoutKey pageLayout, bool imagePage);
    // Makes the page current; with a background its paper is drawn: in the
    // colour of image pages (the image pane's) or of the score's own pages.
    void BeginPageDrawing(LayoutKey pageLayout, bool withBackground);
    void SetImagePages(bool imagePages) { m_imagePages = imagePages; }
    bool GetImagePages() const { return m_imagePages; }
    void ClipToStaffRanges(const StaffRangeList& ranges);
    void ResetClip();

    // ---- Music-font glyphs (x, y in device pixels) ---------------------
    void GlyphAccidental(int x, int y, int code, bool right);
    void GlyphSmallAccidental(int x, int y, int code, bool right);
    void GlyphArticulation(int x, int y, int kind, bool above);
    void GlyphBracketEnd(int x, int y, bool top);
    void GlyphBreath(int x, int y);
    void GlyphCoda(int x, int y);
    void GlyphSegno(int x, int y);
    void GlyphDot(int x, int y);
    void GlyphMultiRest(int x, int y);
    void GlyphMeasureRepeat(int x, int y);
    void GlyphSmallNoteHead(int x, int y, bool right, int stemWidth);
    void GlyphPedal(int x, int y, int kind);
    void GlyphProgramChange(int x, int y, bool first);
    void GlyphTrill(int x, int y, int accidentalCode);
    void GlyphRest(int x, int y, int kind);
    void GlyphFlags(int x, int y, int count, bool down);
    void GlyphTremolo(int x, int y, int strokes, bool bottom);
    void GlyphWholeHead(int x, int y, int kind, bool right);
    void GlyphNoteHead(int x, int y, int shape, bool right, bool hollow, int stemWidth);
    void GlyphClef(int shape, bool small, int x, int y);
    void GlyphFromList(int x, int y, int index, const int* list, int count);
    void GlyphFlagsStyle1(int x, int y, int count, bool down);
    void GlyphFlagsStyle2(int x, int y, int count, bool down);
    void GlyphTrillLine(int x, int y, int width);
    void GlyphArpeggio(int x, int yTop, int yBottom, bool arrow);
    void DrawTimeSignatureNumbers(int x, int y, int numerator, int denominator);
    void DrawMetronomeMark(int x, int y, int kind, int dots, int value);
    void TextTabNumber(int x, int y, int number, int halo);
    void TextTabTuning(int x, int y, const CString& text, int halo);

    // ---- Words ---------------------------------------------------------
    void WordDynamic(int x, int y, int kind);
    void WordTempo(int x, int y, int kind);
    void WordTempoChange(int x, int y, int kind);
    void WordCrescendo(int x, int y, bool crescendo);
    void WordOttava(int x, int y, bool above);
    void TextDynamic(int x, int y, const CString& text);
    void TextTempo(int x, int y, const CString& text);
    void TextExpression(int x, int y, const CString& text);
    void DrawToCoda(int x, int y);
    void TextCentred(int x, int y, int role, const CString& text);
    void TextLeft(int x, int y, int role, const CString& text);
    void TextRight(int x, int y, int role, const CString& text);
    void TextTopCentred(int x, int y, int role, const CString& text);
    void DrawChordName(int x, int y, const CString& text, bool small);

    // ---- Notes, stems, flags, dots, articulations, ledger lines ---------
    // x in score units relative to the x origin; positions as above.
    // Virtual so that the elements' tests can record what they draw.
    virtual void DrawNoteHead(int x, int kind, int position, int side, int shape);
    virtual void DrawSmallNoteHead(int x, int position, int side);
    virtual void DrawAccidental(int x, int position, int code);
    virtual void DrawSmallAccidental(int x, int position, int code);
    virtual void DrawStem(int x, int kind, int lowestPosition, int highestPosition, int stemLength,
                          int graceKind, int tremoloStrokes);
    virtual void DrawDots(int x, int dotCount, int positionCount, const int* positions);
    // record: the 15 articulation bytes of a stem, or null (rests).
    virtual void DrawArticulations(int x, int topPosition, int bottomPosition, const signed char* record,
                                   int fermata);
    // The stacked marks (StackArticulations) at x.
    virtual void DrawArticulationMarks(int x, const ArticulationStack& stack);
    virtual void DrawLedgerLines(int x, int lowestLeft, int highestLeft, int lowestRight, int highestRight,
                                 int headKind, int bottomLine, int topLine);
    virtual void DrawCrossStaffLine(int x1, int finePosition1, int x2, int finePosition2, bool dashed,
                                    int voice, int flags);
    void DrawDashedLine(int x1, int y1, int x2, int y2, int dash);
    void DrawPreviewHead(int x, int position);

    // ---- Beams ---------------------------------------------------------
    void DrawBeams(int count, int length, int rise, int startX, int clipLeft, int clipRight,
                   int startPosition, bool stemsDown, bool small);
    void DrawBeamSegment(int length, int rise, int startX, int clipLeft, int clipRight,
                         int topPosition, bool small, bool inset);
    virtual void DrawTremoloBeams(int count, int length, int rise, int startX, int clipLeft, int clipRight,
                                  int startPosition, bool stemsDown);
    // count lines between xa and xb on the line from (x0, y0) rising by rise
    // over length (virtual so that the elements' tests can record them).
    virtual void DrawBeamLines(int count, int length, int rise, int x0, int xa, int xb, int y0, bool down,
                               bool small);

    // ---- Dynamics, tempo marks, pedals and their long elements ----------
    // x in score units relative to the x origin, pitches fine positions.
    // Long elements get their start and end and the left and right edge of
    // the line segment being drawn; they clip to the segment and write their
    // words only where the element starts (elementStart == segmentLeft).
    virtual void DrawDynamicSymbol(int x, int finePosition, int kind);
    virtual void DrawDynamicSymbolText(int x, int finePosition, const CString& text);
    virtual void DrawPedalSymbol(int x, int finePosition, int kind);
    virtual void DrawProgramChange(int x, int finePosition);
    virtual void DrawTempoSymbol(int x, int finePosition, int kind);
    virtual void DrawTempoSymbolText(int x, int finePosition, const CString& text);
    virtual void DrawTempoMark(int x, int finePosition, int noteKind, int dots, int beatsPerMinute);
    virtual void DrawTempoRubato(int x, int finePosition, int perMille);
    virtual void DrawTempoChangeText(int x, int finePosition, int kind, int flags, bool showLine, int elementStart,
                                     int segmentLeft, int segmentRight, int elementEnd);
    virtual void DrawTempoChangeWord(int x, int finePosition, const CString& text, int flags, bool showLine,
                                     int elementStart, int segmentLeft, int segmentRight, int elementEnd);
    virtual void DrawCrescendoText(int x, int finePosition, bool crescendo, int flags, bool showLine,
                                   int elementStart, int segmentLeft, int segmentRight, int elementEnd);
    virtual void DrawDynamicText(int x, int finePosition, const CString& text, int flags, bool showLine,
                                 int elementStart, int segmentLeft, int segmentRight, int elementEnd);
    virtual void DrawOttava(bool startsHere, int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                            bool alta, int finePosition);
    // gap: device pixels after the element's start before the dashes begin.
    virtual void DrawExtensionLine(int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                                   int lineFinePosition, int hookFinePosition, int gap);
    virtual void DrawHairpin(int elementStart, int segmentLeft, int segmentRight, int elementEnd, bool crescendo,
                             int upperFinePosition, int lowerFinePosition);
    // changeOffsets: score units from segmentLeft.
    virtual void DrawPedalLine(int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                               int lineFinePosition, int hookFinePosition, const std::vector<int>& changeOffsets);
    virtual void DrawPedalBracket(int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                                  int lineFinePosition, int hookFinePosition);

    // ---- Curves and lines between notes --------------------------------
    // points: x in score units relative to the x origin, y fine positions.
    virtual void DrawArc(const POINT points[4], int segmentLeft, int segmentRight);
    // style: 0 flat, 1 beamed, 2 round, 3 no bracket.
    virtual void DrawTupletBracket(int startX, int startFinePosition, int segmentLeft, int segmentRight, int endX,
                                   int endFinePosition, const CString& number, int style, bool onTablature,
                                   bool insideBracket);
    virtual void DrawGlissando(int startX, int startFinePosition, int endX, int endFinePosition, int segmentLeft,
                               int segmentRight);
    virtual void DrawTrill(bool startsHere, int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                           int finePosition, int accidental);
    // From the first staff's position (upper end) to the second's (lower end).
    virtual void DrawArpeggio(int x, LayoutKey firstStaffObject, int firstFinePosition,
                              LayoutKey secondStaffObject, int secondFinePosition, bool arrow);

    // ---- Rests and tablature -------------------------------------------
    void DrawRest(int x, int kind, int position);
    void DrawMultiRest(int x, int count);
    void DrawTabRest(int x, int kind, int dotCount, bool above);
    // Virtual so that the elements' tests can record what they draw.
    virtual void DrawTabRhythm(int x, int kind, int dotCount, bool above);
    virtual void DrawTabNote(int x, int position, int fret);
    virtual void DrawTabNoteBox(int left, int topFinePosition, int right, int bottomFinePosition);

    // ---- Clefs and signatures ------------------------------------------
    // Virtual so that the elements' tests can record what they draw.
    virtual void DrawClef(int glyphKind, int x, int position, bool small);
    virtual void DrawTabTuning(int x, int position, const CString& name);
    virtual void DrawKeySignature(int x, int code, int naturalCount, const int* naturalPositions,
                                  int accidentalCount, const int* accidentalPositions);
    virtual void DrawTimeSignature(int x, int numerator, int denominator, bool onTablature);

    // ---- Barlines, endings, measure numbers, jumps ---------------------
    virtual void DrawBarline(int kind, bool lineStart, bool lineEnd);
    int DrawBarlineStroke(int deviceX, int width, bool lineStart);
    void DrawRepeatDots(int deviceX);
    virtual void DrawEnding(bool lineStart, bool lineEnd, DWORD endingNumbers, bool closesEnding);
    void DrawEndingNumbers(int deviceX, DWORD endingNumbers, int thin);
    virtual void DrawMeasureNumber(int number);
    virtual void DrawJump(int x, int finePosition, int kind);

    // ---- Staff furniture -----------------------------------------------
    bool IsSegmentVisible(const RECT* hitRectangle, const RECT* clipRectangle) const;
    void DrawStaffLines(int lineCount, int bottomPosition, int hiddenMask, int width,
                        bool repeatLastSign, bool selected, bool rhythmError, bool fillBackground);
    void DrawStaffBracket(LayoutKey topStaffRow, LayoutKey bottomStaffRow);
    void DrawBracket(int deviceX, int topY, int bottomY);
    void DrawBrace(LayoutKey topStaffRow, LayoutKey bottomStaffRow, bool shifted);

    // ---- Page and line overlays ----------------------------------------
    void DrawPageNumber(LayoutKey pageLayout, bool atTop, int margin, int leftMargin,
                        int rightMargin, int alignment, int number);
    void DrawPageFrame(LayoutKey pageLayout, int topMargin, int bottomMargin, int leftMargin,
                       int rightMargin);
    CRect DrawSelectionMarker(int x, int yOffset);
    // The rectangle of a staff's selection marker at a snapshot position
    // (score units below the current staff's top line), drawn there.
    CRect GetSnapshotRect(int position) { return DrawSelectionMarker(0, position); }
    void DrawPartHighlight(LayoutKey topStaffRow, LayoutKey bottomStaffRow);
    void DrawStaffMargins(LayoutKey topStaffRow, LayoutKey bottomStaffRow);
    // The two markers of the line being edited: the shaded part area and the
    // staff spacing guides.
    void MarkLineFrame(LayoutKey firstRow, LayoutKey lastRow) { DrawPartHighlight(firstRow, lastRow); }
    void MarkLineBracket(LayoutKey firstRow, LayoutKey lastRow) { DrawStaffMargins(firstRow, lastRow); }

    // ---- Text blocks ---------------------------------------------------
    // Text blocks of the score's text styles, drawn by the text drawer
    // (virtual so that the layout's tests can record them).
    // The staff name: the text in style 4 (its colour that of style 0 when
    // the score has fewer styles), at three quarters of the scale when
    // small, from x (score units from the page's left edge), the block
    // centred on the staff.
    virtual void DrawStaffName(LayoutKey staffRow, const CString& text, int x, bool small);
    // Title (style 2) centred on the page, composer line (style 3) ending at
    // the right margin; the block ends yOffset below the top margin.
    virtual void DrawPageHeader(int yOffset, const CString& text);
    virtual void DrawPageComposer(int yOffset, const CString& text);
    // Editing overlays of the score view as the score model calls them:
    // DrawDisplayItem is told of every shape handle the row draws (the row
    // draws it through DrawShapeHandle; the base adds nothing), the lanes
    // (values 0x7FF900-0x800F00, fine positions) go to DrawTempoLevel,
    // DrawControllerLine, DrawControllerLabel and DrawVelocityBar.
    virtual void DrawDisplayItem(const DisplayItem& item);
    virtual void DrawLaneSegment(int x0, int x1, int y);
    virtual void DrawLaneMarker(int x, int y0, int y1, COLORREF colour);
    virtual void DrawLaneText(int x, int y, const CString& text);
    virtual void DrawVelocityMark(int x, int y);
    // |line height| of the lyric style at the scale (device pixels); used by
    // LyricLineY.
    virtual int TextLineHeight();

    // ---- Positioned symbols --------------------------------------------
    // x in score units relative to the x origin; pitch a fine position.
    virtual void DrawBreathMark(int x, int finePosition);
    virtual void DrawExpression(int x, int finePosition, const CString& text);
    // A text block of the score's text styles (a style outside the list is
    // style 0), its first line's top at the fine position (DrawTextChunk).
    virtual void DrawTextBlock(int x, int finePosition, const std::vector<std::u32string>& lines, int style);
    // Width and height of the block in score units at a scale in per cent.
    virtual CSize MeasureTextBlock(const std::vector<std::u32string>& lines, int style, int scale);
    // A guitar chord's name and diagram by display mode (0 both, 1 the
    // diagram, 2 the name, 3 nothing), through the chord drawer.
    virtual void DrawGuitarChord(int x, int finePosition, const GuitarChordDrawing& chord);

    // ---- Texts and lyrics (text drawer) ---------------------------------
    // The lines of a text element in its style, left-aligned, the first
    // line's top at the fine position.
    void DrawTextChunk(int x, int finePosition, const std::vector<std::u32string>& lines, int style);
    // One lyric syllable in style 1, centred at x on lyric line lineIndex.
    virtual void DrawLyric(int x, int lyricBase, int lineIndex, int lyricOffset, const CString& text);
    // fillText repeated from x1 to x2 on a lyric line (an extender).
    virtual void DrawLyricFill(int x1, int x2, int lyricBase, int lineIndex, int lyricOffset,
                               const CString& fillText, bool snap);
    // The text colour of lyrics: style 1's (style 0's with fewer styles),
    // black in a monochrome pass.
    COLORREF LyricColour() const;

    // ---- Guitar chords (chord drawer) ------------------------------------
    void DrawGuitarChord(int x, int finePosition, int size, CGuitarChordChunkDrawer& drawer, int flags,
                         int diagramMode);

    // ---- Page images and editing overlays --------------------------------
    // The bitmap unscaled at the page's device top-left.
    void DrawPagePicture(LayoutKey pageLayout, CBitmap* bitmap, const RECT* clipRectangle);
    // Each non-empty line of text in a band 20 pixels high below the page's top.
    void DrawPageNote(LayoutKey pageLayout, const CString& text, const RECT* clipRectangle);
    void DrawShapeHandle(ShapeHandle& handle);
    void DrawHandleLink(const ShapeHandle& handle, const ShapeHandle* partner);
    void DrawDragRectangle(const RECT* rectangle);
    void DrawTempoLevel(int x1, int x2, int finePosition);
    void DrawControllerLine(int x, int finePosition1, int finePosition2, COLORREF colour);
    void DrawControllerLabel(int x, int finePosition, const CString& text);
    void DrawVelocityBar(int x, int finePosition);

protected:
    // The row delta rows from the current one (staff flags: +1 next, -1
    // previous), clamped into the current page's rows, with the distance
    // added for clamping; null without rows.
    const StaffGeometry* StaffByDelta(int delta, int& adjustment) const;
    const PageGeometry* CurrentPage() const;
    // Line spacing of the current staff (2 without one).
    int CurrentSpacing() const;
    // Prepares the fonts for the current staff's line spacing (or size).
    void PrepareStaffFonts(int size);
    // One glyph number in the current font and alignment.
    void DrawGlyph(int x, int y, int glyph);
    void DrawCode(int x, int y, unsigned char code);
    void DrawString(int x, int y, const CString& text);
    int GlyphWidth(int glyph, int count = 1);
    void SetAlign(UINT align);
    int FontS() const { return m_fontSpacing; }
    // Barline strokes and dots: whether staff i of the current page is shown
    // at the x origin.
    bool StaffShownAtOrigin(int staffIndex) const;
    void PlacePage(int width, int height, bool startsRow);

private:
    void LoadColours();

    // Font-role cache.
    std::array<CFont, kFontRoleCount> m_fonts;
    std::array<bool, kFontRoleCount> m_fontCreated{};
    std::array<int, kFontRoleCount> m_fontHeights{};
    int m_fontSpacing = -1;
    int m_fontTextSpacing = -1;
    int m_chordTextSize = -1;
    int m_wholeScale = -1;
    double m_fontScale = -1.0; // the scale the fonts were made for
    CDC* m_pFontDC = nullptr;
    CFont* m_pFontBeforeCache = nullptr; // the font DC's font before the cache's
    IPropertiesOwner* m_pStyleOwner = nullptr;
    long m_fontsMade = 0;

    double m_scale = 100.0;
    int m_extentHeight = 0;
    int m_extentWidth = 0;
    QPainter* m_pPainter = nullptr;
    CDC* m_pDC = nullptr;
    bool m_bMonochrome = false;
    bool m_bPrinting = false;
    int m_stemWidth = 1;
    int m_textSpacing = 0;
    int m_pageShadow = 457;
    bool m_imagePages = true; // the paper BeginPageDrawing lays is an image page's
    bool m_bColouredVoices = true;

    struct PenEntry
    {
        CPen* previous;
        std::unique_ptr<CPen> made;
    };
    struct BrushEntry
    {
        CBrush* previous;
        std::unique_ptr<CBrush> made;
    };
    std::vector<PenEntry> m_penStack;
    std::vector<BrushEntry> m_brushStack;
    std::vector<COLORREF> m_textColourStack;
    std::vector<int> m_rasterOpStack;

    COLORREF m_defaultColour = 0;
    std::array<COLORREF, kColourRoleCount> m_colours{};

    int m_currentPage = 0;
    int m_currentStaff = -1;
    LayoutKey m_currentObject = nullptr;
    std::map<LayoutKey, std::pair<int, int>> m_objectMap;
    std::map<LayoutKey, int> m_pageMap;
    std::vector<PageGeometry> m_pages;
    const TextStyleArray* m_pTextStyles = nullptr;
    std::vector<int> m_xOriginStack;
    int m_xOrigin = 0;
    int m_yCursor = 0;
    int m_nextPageX = 3600;
    int m_nextPageY = 3600;
    int m_rowHeight = 0;
    int m_rowCount = 0;
    int m_arrangementMode = 0;
};

} // namespace bv
