// Archive form of the serialisable collections.
#include "AfxCollections.h"
#include "IO/Archive.h"

namespace bv {

// The count, then every object from head to tail.
void CObList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(GetCount()));
        for (POSITION pos = GetHeadPosition(); pos;)
            ar.WriteObject(GetNext(pos));
        return;
    }
    DWORD_PTR count = ar.ReadCount();
    while (count-- > 0)
        AddTail(ar.ReadObject(nullptr));
}

// The count, then every string as a count of bytes and the bytes. Loading
// replaces the content.
void CStringArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
        for (int i = 0; i < GetSize(); ++i)
            ar << GetAt(i);
        return;
    }
    RemoveAll();
    DWORD_PTR count = ar.ReadCount();
    // Grown one string at a time: a damaged count runs into the end of the
    // data instead of a huge allocation.
    while (count-- > 0) {
        CString text;
        ar >> text;
        Add(text);
    }
}

} // namespace bv
