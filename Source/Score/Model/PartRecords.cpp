// The "part" record of a part, cloning a part through its records, joining
// two parts and the part's page images.
#include "Score/Model/Part.h"

#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

namespace bv {

namespace partrecords {

// Streams older than this carry no heading positions. Read then skips the two fields and leaves
// their members as they were, while WriteEnf puts them in every part record.
constexpr std::uint16_t kHeadingPositionsVersion = 523;

} // namespace partrecords

// Takes the fields in the order in which WriteEnf puts them out. A field added to one must go in
// at the same place in the other, behind a version check here, or whatever follows it is misread.
void CPart::Read(EnfStreamReader& reader)
{
    LinkedIdRow(1);
    reader.ReadString(m_strName);
    m_bHeading0 = reader.ReadU8() != 0;
    m_bHeading1 = reader.ReadU8() != 0;
    if (reader.GetVersion() >= partrecords::kHeadingPositionsVersion) {
        m_nHeadingPos0 = static_cast<std::int32_t>(reader.ReadU32());
        m_nHeadingPos1 = static_cast<std::int32_t>(reader.ReadU32());
    }
    // A part that has no format list gets an empty one to read into. Moving the unique_ptr hands
    // over ownership without moving the list, so pFormats stays valid.
    PageFormatList* pFormats = GetPageFormatList();
    if (!pFormats) {
        auto pOwn = std::make_unique<PageFormatList>();
        pFormats = pOwn.get();
        m_pPageFormats = std::move(pOwn);
    }
    if (!pFormats->Read(reader))
        reader.SetError();
    // The staff ids come first and the system ids second, as WriteEnf writes them.
    reader.ReadIdList(m_linkedIds[0]);
    reader.ReadIdList(m_linkedIds[1]);
    m_pageImages.Read(reader);
}

// The part's own record is written in full even when bChangedOnly is set; the flag matters just
// for the staves and systems. Those follow after EndObject, as objects beside the part and not
// inside its record.
void CPart::WriteEnf(EnfStreamWriter& writer, bool bChangedOnly)
{
    writer.BeginObject(GetTag(), GetId());
    writer.WriteString(m_strName, kEnfEncodingUtf8);
    writer.WriteU8(m_bHeading0 ? 1 : 0);
    writer.WriteU8(m_bHeading1 ? 1 : 0);
    writer.WriteU32(static_cast<std::uint32_t>(m_nHeadingPos0));
    writer.WriteU32(static_cast<std::uint32_t>(m_nHeadingPos1));
    // Read expects a format list unconditionally, so a part without one writes an empty list.
    if (const PageFormatList* pFormats = GetPageFormatList())
        pFormats->Write(writer);
    else
        PageFormatList().Write(writer);
    if (m_pManager) {
        m_pManager->WriteStaffIds(writer);
        m_pManager->WriteSystemIds(writer);
    } else {
        // Two empty lists keep the record's layout the same for a part without a manager.
        writer.WriteIdList({});
        writer.WriteIdList({});
    }
    m_pageImages.Write(writer);
    writer.EndObject();
    if (m_pManager) {
        m_pManager->WriteStaves(writer, bChangedOnly);
        m_pManager->WriteSystems(writer, bChangedOnly);
    }
}

// Copies by writing the part to memory and reading the objects back. The result belongs to no
// score yet; a failed write or read, or a stream without a part, gives null.
CPart* CPart::Clone(CScore* pTargetScore)
{
    EnfStreamWriter writer;
    WriteEnf(writer, false);
    if (writer.HasError())
        return nullptr;
    const auto pReader = EnfStreamReader::FromWriter(writer);
    EnfObjectList objects;
    if (!EnfObjectFactory::ReadObjects(objects, *pReader)) {
        objects.DeleteAll();
        return nullptr;
    }
    objects.SortByTypeOrder();

    CPart* pCopy = nullptr;
    for (CScoreObject* pObject : objects) {
        if (pObject->GetTag() != GetTag())
            continue;
        pCopy = static_cast<CPart*>(pObject);
        // The grid counts on the target's document; the copy stays detached.
        pCopy->AttachToScore(pTargetScore);
        pCopy->SetScore(nullptr);
    }
    if (!pCopy) {
        objects.DeleteAll();
        return nullptr;
    }
    EnfIdMap ids;
    // Links are resolved while the objects still have the ids they were written with, and against
    // the read objects alone, so the copies refer to one another. Renumbering has to wait until
    // after this.
    objects.BuildIdMap(ids);
    for (CScoreObject* pObject : objects)
        pObject->ResolveIds(ids);
    pCopy->GetManager()->Renumber();
    // The copy is given the target score just for the AfterLoad calls and is detached again
    // afterwards.
    pCopy->SetScore(pTargetScore);
    for (CScoreObject* pObject : objects)
        pObject->AfterLoad();
    pCopy->SetScore(nullptr);

    // New ids continue from the target's counter, which is then moved on past them. Without a
    // target or a counter, numbering starts at 0.
    UINT* pCounter = pTargetScore ? pTargetScore->GetIdCounter() : nullptr;
    UINT nOwnCounter = 0;
    UINT& counter = pCounter ? *pCounter : nOwnCounter;
    std::uint32_t nNext = counter;
    objects.Renumber(nNext);
    counter = nNext;
    return pCopy;
}

// Moves the content of pOther to the end of this part. Nothing happens when pOther is null or this
// part itself, or when either side has no manager.
void CPart::AppendPart(CPart* pOther, bool bMatchFromBottom)
{
    if (!pOther || pOther == this || !m_pManager || !pOther->m_pManager)
        return;
    // The count must be taken before TakeAll adds the other part's images. With 3 images here, the
    // other part's bars are shifted by 3, so that its page 0 becomes page 3.
    const int nShift = m_pageImages.GetCount();
    for (CSystem* pBar : pOther->m_pManager->GetSystems()) {
        if (pBar)
            pBar->ShiftRecognitionPages(nShift);
    }
    m_pageImages.TakeAll(pOther->m_pageImages);
    PageFormatList* pFormats = GetPageFormatList();
    if (const PageFormatList* pOtherFormats = pOther->GetPageFormatList(); pFormats && pOtherFormats)
        pFormats->AppendAll(*pOtherFormats);
    pOther->SetPageFormats(std::make_unique<PageFormatList>());
    m_pManager->AppendManager(pOther->m_pManager.get(), bMatchFromBottom);
}

// --- page images ---------------------------------------------------------------------------

bool CPart::SetPageImage(int nPageIndex, const CString& strPath, int nPageNumber, const CString& strFolder)
{
    // Callers count page numbers from 1, the list from 0: page 1 is passed on as 0.
    return m_pageImages.Set(nPageIndex, strPath, nPageNumber - 1, strFolder, CString());
}

bool CPart::GetPageImage(int nPageIndex, CString& strPath, int& nPageNumber) const
{
    return m_pageImages.Get(nPageIndex, strPath, nPageNumber);
}

void CPart::ListPageImages(const PageImageList::Receiver& receiver) const
{
    if (!receiver)
        return;
    m_pageImages.List(receiver, m_nIndex);
    // Pages beyond the last image are reported with an empty path. With 2 images and 4 pages, the
    // receiver gets such calls for pages 2 and 3.
    for (int nPage = m_pageImages.GetCount(); nPage < static_cast<int>(m_pages.size()); ++nPage)
        receiver(CString(), 0, 0, m_nIndex, nPage);
}

} // namespace bv
