/*
 * Keeps a process-wide table of named, counted atoms and registers the atoms of a main window in
 * it. DDEEnable gets the application name and "system" from the table and stores each atom in a
 * heap cell of DdeAtoms, whose destructor gives the counts back through GlobalDeleteAtom. The
 * table functions take one mutex around each access to the shared map, so FindLocked can be called
 * from both adding and finding without locking again. Names are checked before the lock is taken.
 */
#include "Win/DynamicDataExchange.h"

#include "AfxString.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace bv {

namespace dde_detail {

constexpr ATOM kFirstAtom = 0xC000;
constexpr std::size_t kMaxAtomName = 255;

struct AtomEntry
{
    std::string name;
    int refs = 0;
};

std::mutex g_atomMutex;
// The map is built on first use, so it exists even if an atom is added while other static objects
// are still being set up.
std::map<ATOM, AtomEntry>& Atoms()
{
    static std::map<ATOM, AtomEntry> s_atoms;
    return s_atoms;
}

DdeLogHooks g_logHooks;

bool SameName(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// Caller holds the lock.
ATOM FindLocked(const char* lpString)
{
    // Walks the entries in ascending atom order, since the map is keyed by atom and not by name;
    // the cost grows with the table.
    for (const auto& [atom, entry] : Atoms()) {
        if (SameName(entry.name, lpString))
            return atom;
    }
    return 0;
}

bool ValidName(LPCSTR lpString)
{
    if (!lpString)
        return false;
    // The scan stops at 256 characters, one more than allowed, which is enough to tell a name that
    // is too long from one of exactly 255.
    const std::size_t length = strnlen(lpString, kMaxAtomName + 1);
    return length > 0 && length <= kMaxAtomName;
}

// Takes the pointer by reference to null it, so a second call on the same cell does nothing. A
// cell holding 0, from a failed add, is freed without touching the table.
void ReleaseCell(ATOM*& pCell)
{
    if (!pCell)
        return;
    if (*pCell != 0)
        GlobalDeleteAtom(*pCell);
    delete pCell;
    pCell = nullptr;
}

CString ApplicationName()
{
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    // For example "/opt/bin/score.v2.exe" is cut to "score.v2.exe" here and to "score" below,
    // because the first dot counts and not the last.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString name = slash >= 0 ? path.mid(slash + 1) : path;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return CString(name);
}

} // namespace dde_detail

ATOM GlobalAddAtomA(LPCSTR lpString)
{
    if (!dde_detail::ValidName(lpString))
        return 0;
    std::lock_guard<std::mutex> lock(dde_detail::g_atomMutex);
    auto& atoms = dde_detail::Atoms();
    if (const ATOM existing = dde_detail::FindLocked(lpString)) {
        ++atoms[existing].refs;
        return existing;
    }
    // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop when no number
    // is free.
    for (unsigned int candidate = dde_detail::kFirstAtom; candidate <= 0xFFFF; ++candidate) {
        const ATOM atom = static_cast<ATOM>(candidate);
        if (atoms.find(atom) == atoms.end()) {
            atoms[atom] = dde_detail::AtomEntry{std::string(lpString), 1};
            return atom;
        }
    }
    return 0;   // table full
}

ATOM GlobalDeleteAtom(ATOM nAtom)
{
    std::lock_guard<std::mutex> lock(dde_detail::g_atomMutex);
    auto& atoms = dde_detail::Atoms();
    const auto it = atoms.find(nAtom);
    if (it == atoms.end())
        return nAtom;
    if (--it->second.refs <= 0)
        atoms.erase(it);
    return 0;
}

ATOM GlobalFindAtomA(LPCSTR lpString)
{
    if (!dde_detail::ValidName(lpString))
        return 0;
    std::lock_guard<std::mutex> lock(dde_detail::g_atomMutex);
    return dde_detail::FindLocked(lpString);
}

UINT GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize)
{
    if (!lpBuffer || nSize <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(dde_detail::g_atomMutex);
    const auto& atoms = dde_detail::Atoms();
    const auto it = atoms.find(nAtom);
    if (it == atoms.end()) {
        lpBuffer[0] = '\0';
        return 0;
    }
    // One place is kept for the zero: "system" with nSize 4 gives "sys" and returns 3.
    const std::size_t nCopy = std::min<std::size_t>(static_cast<std::size_t>(nSize - 1), it->second.name.size());
    std::memcpy(lpBuffer, it->second.name.data(), nCopy);
    lpBuffer[nCopy] = '\0';
    return static_cast<UINT>(nCopy);
}

DdeAtoms::~DdeAtoms()
{
    dde_detail::ReleaseCell(m_pTopicAtom);
    dde_detail::ReleaseCell(m_pAppAtom);
}

void DDEEnable(DdeAtoms& atoms, CWnd* pOwner)
{
    atoms.m_pOwner = pOwner;
    const CString appName = dde_detail::ApplicationName();

    // Old cells are released first, so enabling the same DdeAtoms again doesn't leave an extra
    // count behind.
    dde_detail::ReleaseCell(atoms.m_pAppAtom);
    atoms.m_pAppAtom = new ATOM(GlobalAddAtomA(appName));
    dde_detail::ReleaseCell(atoms.m_pTopicAtom);
    atoms.m_pTopicAtom = new ATOM(GlobalAddAtomA("system"));

    const DdeLogHooks hooks = dde_detail::g_logHooks;
    if (hooks.acceptsLevel && hooks.write && hooks.acceptsLevel(0)) {
        CString line;
        line.Format("DDEEnable atom app: %u (%s), atom system topic: %u (system)",
                    static_cast<unsigned int>(*atoms.m_pAppAtom), appName.GetString(),
                    static_cast<unsigned int>(*atoms.m_pTopicAtom));
        hooks.write(0, "Source/Win/DynamicDataExchange", __LINE__, line);
    }
}

void SetDdeLogHooks(const DdeLogHooks& hooks)
{
    dde_detail::g_logHooks = hooks;
}

} // namespace bv
