#include "IO/MirrorWrite.h"

namespace bv {

bool WriteAndCloseMirror(CMirrorFile& file, const std::function<void(CFile&)>& write)
{
    try {
        write(file);
        file.Close();
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    try {
        file.Abort();
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

} // namespace bv
