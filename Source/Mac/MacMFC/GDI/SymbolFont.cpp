/*
 * Maps symbol-font bytes to characters, through a replaceable function held in an atomic pointer.
 */
#include "GDI/SymbolFont.h"

#include <atomic>

namespace bv {

namespace symbolfont_detail {
std::atomic<SymbolFontCharMapper> g_mapper{nullptr};
}

QChar SymbolFontChar(unsigned char c)
{
    // Loaded once, so resetting the mapper meanwhile cannot make this call go through null.
    if (SymbolFontCharMapper mapper = symbolfont_detail::g_mapper.load(std::memory_order_acquire))
        return mapper(c);
    return QChar(static_cast<char16_t>(0xF000 + c));
}

void SetSymbolFontCharMapper(SymbolFontCharMapper mapper)
{
    symbolfont_detail::g_mapper.store(mapper, std::memory_order_release);
}

} // namespace bv
