// EnfIdRow: a row of object ids as read from an ENF record. Rows are
// mostly short (an owner, a few voices, a chord's notes): those stay inside
// the row; a longer one goes to the heap. The interface is the part of
// std::vector that the model uses, and a row compares equal to a vector
// holding the same ids.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace bv {

// A size, a capacity and a union that holds either the ids or a heap pointer. The capacity tells
// which: exactly kInline means inside, so a heap block must never have that capacity. Growing may
// move the ids and makes earlier pointers and iterators invalid. Shrinking keeps the block.
class EnfIdRow
{
public:
    using value_type = std::uint32_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::uint32_t&;
    using const_reference = const std::uint32_t&;
    using pointer = std::uint32_t*;
    using const_pointer = const std::uint32_t*;
    using iterator = std::uint32_t*;
    using const_iterator = const std::uint32_t*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // Ids held without a heap block.
    static constexpr std::uint32_t kInline = 6;

    // The inline ids stay unset; only the first m_nSize are ever meaningful.
    EnfIdRow() noexcept : m_nSize(0), m_nCapacity(kInline) {}
    // Delegates first, so the row counts as constructed and its destructor runs if assign throws.
    explicit EnfIdRow(size_type nCount, std::uint32_t value = 0) : EnfIdRow() { assign(nCount, value); }
    EnfIdRow(std::initializer_list<std::uint32_t> values) : EnfIdRow() { assign(values.begin(), values.end()); }
    EnfIdRow(const std::vector<std::uint32_t>& values) : EnfIdRow() { assign(values.begin(), values.end()); }
    // The category constraint keeps two integers out, so EnfIdRow(3, 7) means three ids of value
    // 7.
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    EnfIdRow(It first, It last) : EnfIdRow()
    {
        assign(first, last);
    }
    EnfIdRow(const EnfIdRow& other) : EnfIdRow()
    {
        // Reserves by the other row's size, not its capacity: 4 ids from a heap block of 12 are
        // copied into an inline row.
        reserve(other.m_nSize);
        if (other.m_nSize != 0)
            std::memcpy(data(), other.data(), other.m_nSize * sizeof(std::uint32_t));
        m_nSize = other.m_nSize;
    }
    EnfIdRow(EnfIdRow&& other) noexcept : EnfIdRow() { TakeFrom(other); }
    ~EnfIdRow() { Release(); }

    EnfIdRow& operator=(const EnfIdRow& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    EnfIdRow& operator=(EnfIdRow&& other) noexcept
    {
        if (this != &other) {
            // TakeFrom expects an empty inline row. Without the capacity reset, taking inline ids
            // would leave them marked as a heap pointer, and the freed block would be freed again.
            Release();
            m_nSize = 0;
            m_nCapacity = kInline;
            TakeFrom(other);
        }
        return *this;
    }
    EnfIdRow& operator=(std::initializer_list<std::uint32_t> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    EnfIdRow& operator=(const std::vector<std::uint32_t>& values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    size_type size() const noexcept { return m_nSize; }
    bool empty() const noexcept { return m_nSize == 0; }
    size_type capacity() const noexcept { return m_nCapacity; }
    size_type max_size() const noexcept { return UINT32_MAX; }

    // Worked out on each call, because the ids change place when the row grows out of its inline
    // storage.
    std::uint32_t* data() noexcept { return IsInline() ? m_inline : m_pHeap; }
    const std::uint32_t* data() const noexcept { return IsInline() ? m_inline : m_pHeap; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + m_nSize; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + m_nSize; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    // Unchecked, unlike at; front, back and pop_back likewise need a row that is not empty.
    std::uint32_t& operator[](size_type n) { return data()[n]; }
    const std::uint32_t& operator[](size_type n) const { return data()[n]; }
    std::uint32_t& at(size_type n)
    {
        if (n >= m_nSize)
            throw std::out_of_range("EnfIdRow::at");
        return data()[n];
    }
    const std::uint32_t& at(size_type n) const
    {
        if (n >= m_nSize)
            throw std::out_of_range("EnfIdRow::at");
        return data()[n];
    }
    std::uint32_t& front() { return data()[0]; }
    const std::uint32_t& front() const { return data()[0]; }
    std::uint32_t& back() { return data()[m_nSize - 1]; }
    const std::uint32_t& back() const { return data()[m_nSize - 1]; }

    // Grows to exactly nCount, without the doubling of push_back.
    void reserve(size_type nCount)
    {
        if (nCount > m_nCapacity)
            Regrow(nCount);
    }
    void clear() noexcept { m_nSize = 0; }
    // The value is taken by copy, so appending one of the row's own ids survives the move to a new
    // block. Capacities grow 6, 12, 24.
    void push_back(std::uint32_t value)
    {
        if (m_nSize == m_nCapacity)
            Regrow(Grown(m_nSize + 1));
        data()[m_nSize++] = value;
    }
    std::uint32_t& emplace_back(std::uint32_t value)
    {
        push_back(value);
        return back();
    }
    void pop_back() { --m_nSize; }
    void resize(size_type nCount, std::uint32_t value = 0)
    {
        if (nCount > m_nSize) {
            reserve(nCount);
            std::fill(data() + m_nSize, data() + nCount, value);
        }
        m_nSize = static_cast<std::uint32_t>(nCount);
    }
    // As resize, but the ids past the old size are left unset: the caller
    // writes every one of them.
    void resize_for_overwrite(size_type nCount)
    {
        reserve(nCount);
        m_nSize = static_cast<std::uint32_t>(nCount);
    }
    void assign(size_type nCount, std::uint32_t value)
    {
        // Size 0 makes resize fill from the first id and spares a regrow from copying the old
        // ones.
        m_nSize = 0;
        resize(nCount, value);
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    void assign(It first, It last)
    {
        using Category = typename std::iterator_traits<It>::iterator_category;
        // Forward iterators can be walked twice, once to count and once to copy. Single-pass ones
        // are gathered in a vector first, whose iterators then take this branch.
        if constexpr (std::is_convertible_v<Category, std::forward_iterator_tag>) {
            // Only a pointer can name ids of this row; such a source is
            // copied out first.
            bool bOwn = false;
            // The range is tested for emptiness before its first element is dereferenced.
            if constexpr (std::is_pointer_v<It>)
                bOwn = first != last && Holds(&*first);
            if (!bOwn) {
                const auto nCount = static_cast<size_type>(std::distance(first, last));
                m_nSize = 0;
                // May free the old block, which is why a source inside this row must not get here.
                reserve(nCount);
                std::copy(first, last, data());
                m_nSize = static_cast<std::uint32_t>(nCount);
                return;
            }
        }
        const std::vector<std::uint32_t> values(first, last);
        assign(values.begin(), values.end());
    }
    void assign(std::initializer_list<std::uint32_t> values) { assign(values.begin(), values.end()); }

    iterator insert(const_iterator pos, std::uint32_t value) { return insert(pos, size_type(1), value); }
    iterator insert(const_iterator pos, size_type nCount, std::uint32_t value)
    {
        // Kept as an offset, since pos dangles once Regrow has replaced the storage.
        const size_type n = static_cast<size_type>(pos - begin());
        if (m_nSize + nCount > m_nCapacity)
            Regrow(Grown(m_nSize + nCount));
        std::uint32_t* p = data();
        // The old and new places can overlap, hence memmove. Inserting 2 ids at 3 into a full
        // inline row of 6 regrows to 12, moves three ids from 3 to 5, fills 3 and 4 and leaves
        // size 8.
        std::memmove(p + n + nCount, p + n, (m_nSize - n) * sizeof(std::uint32_t));
        std::fill(p + n, p + n + nCount, value);
        m_nSize = static_cast<std::uint32_t>(m_nSize + nCount);
        return p + n;
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator pos, It first, It last)
    {
        const size_type n = static_cast<size_type>(pos - begin());
        // Copied out first, so the range may lie in this row and may be single-pass.
        const std::vector<std::uint32_t> values(first, last);
        if (m_nSize + values.size() > m_nCapacity)
            Regrow(Grown(m_nSize + values.size()));
        std::uint32_t* p = data();
        std::memmove(p + n + values.size(), p + n, (m_nSize - n) * sizeof(std::uint32_t));
        if (!values.empty())
            std::memcpy(p + n, values.data(), values.size() * sizeof(std::uint32_t));
        m_nSize = static_cast<std::uint32_t>(m_nSize + values.size());
        return p + n;
    }
    iterator insert(const_iterator pos, std::initializer_list<std::uint32_t> values)
    {
        return insert(pos, values.begin(), values.end());
    }
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        std::uint32_t* p = data();
        const size_type n = static_cast<size_type>(first - p);
        const size_type nGone = static_cast<size_type>(last - first);
        // Closes the gap with the ids behind it: erasing positions 1 and 2 of 5 moves two ids from
        // 3 to 1 and leaves size 3. An empty range changes nothing.
        std::memmove(p + n, p + n + nGone, (m_nSize - n - nGone) * sizeof(std::uint32_t));
        m_nSize = static_cast<std::uint32_t>(m_nSize - nGone);
        return p + n;
    }
    void swap(EnfIdRow& other) noexcept
    {
        // Three moves, none of which allocates: inline ids are copied, heap blocks change hands.
        EnfIdRow held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

    std::vector<std::uint32_t> ToVector() const { return std::vector<std::uint32_t>(begin(), end()); }
    operator std::vector<std::uint32_t>() const { return ToVector(); }

    friend bool operator==(const EnfIdRow& a, const EnfIdRow& b)
    {
        // The form with both ends also compares lengths, so {1, 2} differs from {1, 2, 3}.
        // Capacity plays no part.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const EnfIdRow& a, const std::vector<std::uint32_t>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator<(const EnfIdRow& a, const EnfIdRow& b)
    {
        // Dictionary order: {1, 2} comes before {1, 2, 0}, which comes before {1, 3}.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool IsInline() const noexcept { return m_nCapacity == kInline; }
    bool Holds(const std::uint32_t* p) const noexcept
    {
        // std::less orders unrelated pointers consistently, which the plain < operator does not
        // promise. The whole capacity is tested, not just the ids in use.
        const std::less<const std::uint32_t*> before;
        return !before(p, data()) && before(p, data() + m_nCapacity);
    }

    size_type Grown(size_type nNeeded) const
    {
        // Doubles, or takes the need if larger: from 6, a need of 7 gives 12 and a need of 20
        // gives 20. Only the doubling is capped; a need above max_size goes through and makes
        // Regrow throw.
        return std::max<size_type>(nNeeded, std::min<size_type>(2 * size_type(m_nCapacity), max_size()));
    }

    // Callers pass a count above the current capacity, which keeps heap blocks larger than
    // kInline.
    void Regrow(size_type nCount)
    {
        if (nCount > max_size())
            throw std::length_error("EnfIdRow");
        // Allocated before anything changes, so a failed allocation leaves the row intact.
        auto* pNew = static_cast<std::uint32_t*>(::operator new(nCount * sizeof(std::uint32_t)));
        if (m_nSize != 0)
            std::memcpy(pNew, data(), m_nSize * sizeof(std::uint32_t));
        Release();
        // Shares memory with the inline ids, so it may be written only after they have been copied
        // out.
        m_pHeap = pNew;
        m_nCapacity = static_cast<std::uint32_t>(nCount);
    }

    // Frees the block but leaves the members alone; unless the row is being destroyed, the caller
    // must set pointer and capacity afterwards.
    void Release() noexcept
    {
        if (!IsInline())
            ::operator delete(m_pHeap, size_type(m_nCapacity) * sizeof(std::uint32_t));
    }

    // This row is empty and inline.
    void TakeFrom(EnfIdRow& other) noexcept
    {
        if (other.IsInline()) {
            std::memcpy(m_inline, other.m_inline, other.m_nSize * sizeof(std::uint32_t));
        } else {
            m_pHeap = other.m_pHeap;
            m_nCapacity = other.m_nCapacity;
            // Marks the other row as inline, so that only this one frees the block.
            other.m_nCapacity = kInline;
        }
        m_nSize = other.m_nSize;
        other.m_nSize = 0;
    }

    std::uint32_t m_nSize;
    // kInline while the ids are inside; a heap block is always larger.
    std::uint32_t m_nCapacity;
    // Six ids take 24 bytes, so the row has 32 with its two counters, and the pointer adds none.
    union {
        std::uint32_t m_inline[kInline];
        std::uint32_t* m_pHeap;
    };
};

} // namespace bv
