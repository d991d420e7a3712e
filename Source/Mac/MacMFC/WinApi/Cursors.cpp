/*
 * Loads cursors by id, keeps them in one shared map and puts them on widgets. LoadCursorA reduces
 * the id to 16 bits, then asks the map, the table of Qt shapes and last the cursor image file.
 * Both loaders store what they make, so the next request for that id ends at the map. The map owns
 * the cursor objects and lends out plain pointers, which stay good until FreeCursorCache. Apply
 * gives the widget its own QCursor, so a widget does not depend on the map afterwards.
 */
#include "WinApi/Cursors.h"

#include "AfxExceptions.h"
#include "GDI/Bitmap.h"
#include "IO/File.h"
#include "WinApi/ResourceImages.h"

#include <QPixmap>
#include <QWidget>

#include <map>

namespace bv {

namespace cursors_detail {

std::map<int, CCursor*>* g_pCache = nullptr;

std::map<int, CCursor*>& Cache()
{
    if (!g_pCache)
        g_pCache = new std::map<int, CCursor*>;
    return *g_pCache;
}

struct ThemeShape
{
    int id;
    Qt::CursorShape shape;
};

constexpr ThemeShape kThemeShapes[] = {
    {IDC_ARROW, Qt::ArrowCursor},      {IDC_IBEAM, Qt::IBeamCursor},     {IDC_WAIT, Qt::WaitCursor},
    {IDC_CROSS, Qt::CrossCursor},      {IDC_UPARROW, Qt::UpArrowCursor}, {IDC_SIZE, Qt::SizeAllCursor},
    {IDC_ICON, Qt::ArrowCursor},       {IDC_SIZENWSE, Qt::SizeFDiagCursor}, {IDC_SIZENESW, Qt::SizeBDiagCursor},
    {IDC_SIZEWE, Qt::SizeHorCursor},   {IDC_SIZENS, Qt::SizeVerCursor},  {IDC_SIZEALL, Qt::SizeAllCursor},
    {IDC_NO, Qt::BlankCursor},         {IDC_HAND, Qt::OpenHandCursor},   {IDC_APPSTARTING, Qt::BusyCursor},
    {IDC_HELP, Qt::WhatsThisCursor},
};

// Reads exactly nCount bytes; false on a short read or a read error.
bool ReadExactly(CFile& file, void* pBuffer, UINT nCount)
{
    try {
        return file.Read(pBuffer, nCount) == nCount;
    } catch (CException* e) {
        // The exception arrives by pointer and must be deleted here; the false result then stops
        // the chain of reads in ReadHotSpot.
        e->Delete();
        return false;
    }
}

int LittleEndianShort(const BYTE* p)
{
    // The 16-bit cast makes the value signed: bytes 10 00 give 16, FF FF give -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// The hot spot from the cursor file's header and directory entry.
bool ReadHotSpot(const char* path, int& x, int& y)
{
    CFile file;
    if (!file.Open(path, CFile::shareDenyWrite))
        return false;
    bool ok = false;
    try {
        // A 6-byte header and one 16-byte directory entry make 22 bytes, which leaves 2 modulo 4,
        // and image data in multiples of 4 keeps that remainder. Any other length gives no hot
        // spot and therefore no cursor.
        if (file.GetLength() % 4 == 2) {
            BYTE header[6], width[1], height[1], colours[2], hotX[2], hotY[2], rest[56];
            // The fields are read in file order, 70 bytes in all, so a shorter file is refused
            // even though rest is not used.
            ok = ReadExactly(file, header, sizeof(header)) && ReadExactly(file, width, sizeof(width)) &&
                 ReadExactly(file, height, sizeof(height)) && ReadExactly(file, colours, sizeof(colours)) &&
                 ReadExactly(file, hotX, sizeof(hotX)) && ReadExactly(file, hotY, sizeof(hotY)) &&
                 ReadExactly(file, rest, sizeof(rest));
            if (ok) {
                x = LittleEndianShort(hotX);
                y = LittleEndianShort(hotY);
            }
        }
        file.Close();
    } catch (CException* e) {
        e->Delete();
        ok = false;
    }
    return ok;
}

} // namespace cursors_detail

bool CNamedPixMapCursor::Apply(QWidget* pWidget)
{
    if (pWidget)
        pWidget->setCursor(m_cursor);
    return true;
}

bool CThemeCursor::Apply(QWidget* pWidget)
{
    if (pWidget)
        pWidget->setCursor(m_cursor);
    return true;
}

CCursor* FindCachedCursor(int nID)
{
    auto& cache = cursors_detail::Cache();
    const auto it = cache.find(nID);
    return it == cache.end() ? nullptr : it->second;
}

CCursor* LoadThemeCursor(int nID)
{
    for (const auto& entry : cursors_detail::kThemeShapes) {
        if (entry.id == nID) {
            auto* pCursor = new CThemeCursor(entry.shape);
            // emplace keeps an existing entry, so the id must not be cached yet; otherwise the map
            // would not own the new object.
            cursors_detail::Cache().emplace(nID, pCursor);
            return pCursor;
        }
    }
    return nullptr;
}

CCursor* LoadNamedPixmapCursor(int nID)
{
    const char* path = ResourceCursorPath(nID);
    if (!path)
        return nullptr;
    int hotX = 0;
    int hotY = 0;
    if (!cursors_detail::ReadHotSpot(path, hotX, hotY))
        return nullptr;

    CBitmap bitmap;
    if (!bitmap.LoadBitmap(nID, BV_BITMAP_CURSOR) || !bitmap.GetPixmap() || bitmap.GetPixmap()->isNull())
        return nullptr;
    auto* pCursor = new CNamedPixMapCursor(QCursor(*bitmap.GetPixmap(), hotX, hotY));
    cursors_detail::Cache().emplace(nID, pCursor);
    return pCursor;
}

HCURSOR LoadCursorA(void*, int nID)
{
    // 98048 becomes 32512, the arrow. The unsigned step brings a negative id into 0 to 65535 as
    // well.
    const int id = static_cast<int>(static_cast<unsigned int>(nID) % 65536u);
    if (CCursor* pCursor = FindCachedCursor(id))
        return pCursor;
    if (CCursor* pCursor = LoadThemeCursor(id))
        return pCursor;
    return LoadNamedPixmapCursor(id);
}

HCURSOR SetCursor(HCURSOR hCursor, QWidget* pWidget)
{
    if (hCursor)
        hCursor->Apply(pWidget);
    return nullptr;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (lpPoint) {
        const QPoint pos = QCursor::pos();
        lpPoint->x = pos.x();
        lpPoint->y = pos.y();
    }
    return TRUE;
}

void FreeCursorCache()
{
    if (!cursors_detail::g_pCache)
        return;
    for (auto& entry : *cursors_detail::g_pCache)
        delete entry.second;
    delete cursors_detail::g_pCache;
    // Reset so that a later load builds a new map; pointers handed out earlier are dangling from
    // here on.
    cursors_detail::g_pCache = nullptr;
}

} // namespace bv
