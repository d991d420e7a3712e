/*
 * Builds the message text of the recognition exceptions. Most texts are just the class name, made
 * by a macro from the name itself so that the two cannot drift apart; a second macro adds the
 * exception's index in brackets, so CLocExc_BadNumStem with index 7 reads "CLocExc_BadNumStem(7)".
 */
#include "LocExc.h"

namespace bv {

CString CLocExc::GetText() const
{
    return CString("CLocExc - unknown");
}

// Gives the four edges in the order left, top, right, bottom, not as a width and height.
CString CLocExc_BadRect::GetText() const
{
    CString text;
    text.Format("CLocExc_BadRect(%d,%d,%d,%d)", left, top, right, bottom);
    return text;
}

// Stringizing needs the bare class name as argument. A new exception also needs GetText declared
// in its class, and an index member if it goes in the second list.
#define BV_LOC_EXC_TEXT(Name)                                                                                           \
    CString Name::GetText() const { return CString(#Name); }
BV_LOC_EXC_TEXT(CLocExc_NoMemory)
BV_LOC_EXC_TEXT(CLocExc_BadStaveParams)
BV_LOC_EXC_TEXT(CLocExc_BadStaveParamsCut)
BV_LOC_EXC_TEXT(CLocExc_BadStaveParamsTrBuf)
BV_LOC_EXC_TEXT(CLocExc_NoEmptyStem)
BV_LOC_EXC_TEXT(CLocExc_NoStemsInBeam)
BV_LOC_EXC_TEXT(CLocExc_NoEmptyNote)
BV_LOC_EXC_TEXT(CLocExc_NoEmptyNoteTry)
BV_LOC_EXC_TEXT(CLocExc_NoTakenNote)
BV_LOC_EXC_TEXT(CLocExc_NotRecognizedBeam)
#undef BV_LOC_EXC_TEXT

#define BV_LOC_EXC_INDEX_TEXT(Name)                                                                                     \
    CString Name::GetText() const                                                                                       \
    {                                                                                                                   \
        CString text;                                                                                                   \
        text.Format(#Name "(%d)", index);                                                                               \
        return text;                                                                                                    \
    }
BV_LOC_EXC_INDEX_TEXT(CLocExc_BadNum)
BV_LOC_EXC_INDEX_TEXT(CLocExc_BadNumStave)
BV_LOC_EXC_INDEX_TEXT(CLocExc_BadNumStem)
BV_LOC_EXC_INDEX_TEXT(CLocExc_BadNumNote)
BV_LOC_EXC_INDEX_TEXT(CLocExc_BadStaveParamsTrBufNum)
#undef BV_LOC_EXC_INDEX_TEXT

} // namespace bv
