// DDE atoms: the application name and the "system" topic, registered while
// the main window lives, over an in-process reference-counted atom table.
#pragma once

#include "AfxTypes.h"

namespace bv {

class CWnd;

// String atoms are 0xC000 to 0xFFFF; 0 means none. Names are matched without
// regard to case and hold 1 to 255 characters. Adding a name that is already
// there counts it again; deleting drops one count.
ATOM GlobalAddAtomA(LPCSTR lpString);
// 0 on success, else the atom.
ATOM GlobalDeleteAtom(ATOM nAtom);
ATOM GlobalFindAtomA(LPCSTR lpString);
// Copies the name (cut to nSize - 1 characters) and a zero; returns the
// number of characters copied, 0 for an unknown atom.
UINT GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize);

// The atoms of one main window.
struct DdeAtoms
{
    DdeAtoms() = default;
    ~DdeAtoms();
    DdeAtoms(const DdeAtoms&) = delete;
    DdeAtoms& operator=(const DdeAtoms&) = delete;

    CWnd* m_pOwner = nullptr;
    ATOM* m_pAppAtom = nullptr;
    ATOM* m_pTopicAtom = nullptr;
};

// Registers the application's name (the program file's name before its
// first '.') and "system" for the owner window.
void DDEEnable(DdeAtoms& atoms, CWnd* pOwner);

// The logging module's seam: whether it writes lines of a level, and the
// writer (source file, line, text). Unset, nothing is logged.
struct DdeLogHooks
{
    bool (*acceptsLevel)(int level) = nullptr;
    void (*write)(int level, const char* file, int line, const char* text) = nullptr;
};
void SetDdeLogHooks(const DdeLogHooks& hooks);

} // namespace bv
