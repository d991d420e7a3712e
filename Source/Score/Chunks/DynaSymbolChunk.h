// Dynamic symbols (p, mf, sfz ...): positioned symbols that set the loudness
// in force; the measures under them keep links to them in two roles.
#pragma once

#include "Score/Chunks/Chunk.h"

#include <vector>

namespace bv {

class CDynaSymbolChunk : public CSimpleMeasureChunk
{
public:
    static constexpr std::int32_t kDefaultPitch = 0x8800C00;
    static constexpr int kKindCount = 16;
    // Application option of kind 0's default volume; kind k uses 1031 + k.
    static constexpr UINT kFirstVolumeOption = 1031;

    // The kind is clamped to 0-15; the volume comes from the option of the
    // kind.
    CDynaSymbolChunk(std::uint32_t id, int nKind);
    // Leaves both roles of every measure that names it.
    ~CDynaSymbolChunk() override;

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void SetUncommonName(const CString& strName) override;
    CString GetUncommonName() const override;
    void UpdateWidth() override;

    int GetVolume() const { return m_nVolume; }
    void SetVolume(int nVolume) { m_nVolume = nVolume; }

    // Role 0: measures whose dynamic at their start is this symbol; role 1:
    // at their end. Both lists stay in bar order.
    void AddMeasure(CMeasure* pMeasure, int nRole);
    void RemoveMeasure(CMeasure* pMeasure, int nRole);
    const std::vector<CMeasure*>& GetMeasures(int nRole) const { return nRole == 0 ? m_starting : m_ending; }

private:
    void SortLists();

    std::int32_t m_nVolume = 0;
    CString m_strName;
    std::vector<CMeasure*> m_starting;
    std::vector<CMeasure*> m_ending;
};

} // namespace bv
