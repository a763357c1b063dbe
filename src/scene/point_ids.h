#pragma once
// The point ids of an entity: up to four kept inside the record itself, more on the heap. Nearly every entity
// (a line, circle, arc, short polyline) has one to four points, so a drawing of a million entities makes no
// allocation per record when it is built, copied into a snapshot or an undo step, or let go. It reads and
// changes like a vector of ids; unlike a vector's, its ids move with the record when the record moves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace zelt::draw {

class PointIds {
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
    static constexpr std::uint32_t kInline = 4;

    PointIds() noexcept {}
    PointIds(std::initializer_list<std::uint32_t> ids) { append(ids.begin(), ids.size()); }
    PointIds(const std::vector<std::uint32_t>& ids) { append(ids.data(), ids.size()); }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    PointIds(It first, It last)
    {
        assign(first, last);
    }
    PointIds(const PointIds& other) { append(other.data(), other.size()); }
    PointIds(PointIds&& other) noexcept { take(other); }
    ~PointIds() { release(); }

    PointIds& operator=(const PointIds& other)
    {
        if (this != &other) {
            size_ = 0;
            append(other.data(), other.size());
        }
        return *this;
    }
    PointIds& operator=(PointIds&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    PointIds& operator=(const std::vector<std::uint32_t>& ids)
    {
        size_ = 0;
        append(ids.data(), ids.size());
        return *this;
    }
    PointIds& operator=(std::initializer_list<std::uint32_t> ids)
    {
        size_ = 0;
        append(ids.begin(), ids.size());
        return *this;
    }
    operator std::vector<std::uint32_t>() const { return std::vector<std::uint32_t>(begin(), end()); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    // Bytes held outside the record.
    std::size_t heapBytes() const noexcept { return onHeap() ? capacity_ * sizeof(std::uint32_t) : 0; }
    std::uint32_t* data() noexcept { return onHeap() ? heap_ : inline_; }
    const std::uint32_t* data() const noexcept { return onHeap() ? heap_ : inline_; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    std::uint32_t& operator[](std::size_t i) noexcept { return data()[i]; }
    const std::uint32_t& operator[](std::size_t i) const noexcept { return data()[i]; }
    const std::uint32_t& at(std::size_t i) const
    {
        if (i >= size_) throw std::out_of_range("point id index");
        return data()[i];
    }
    std::uint32_t& front() noexcept { return data()[0]; }
    const std::uint32_t& front() const noexcept { return data()[0]; }
    std::uint32_t& back() noexcept { return data()[size_ - 1]; }
    const std::uint32_t& back() const noexcept { return data()[size_ - 1]; }

    void reserve(std::size_t n)
    {
        if (n > capacity_) grow(n);
    }
    void push_back(std::uint32_t id)
    {
        if (size_ == capacity_) grow(std::size_t(capacity_) * 2);
        data()[size_++] = id;
    }
    void emplace_back(std::uint32_t id) { push_back(id); }
    void pop_back() noexcept { --size_; }
    void clear() noexcept { size_ = 0; }
    void resize(std::size_t n, std::uint32_t value = 0)
    {
        reserve(n);
        if (n > size_) std::fill(data() + size_, data() + n, value);
        size_ = std::uint32_t(n);
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    void assign(It first, It last)
    {
        size_ = 0;
        for (; first != last; ++first) push_back(std::uint32_t(*first));
    }
    void assign(std::initializer_list<std::uint32_t> ids) { *this = ids; }
    void assign(std::size_t n, std::uint32_t value)
    {
        size_ = 0;
        resize(n, value);
    }
    iterator insert(const_iterator at, std::uint32_t id) { return insert(at, std::size_t(1), id); }
    iterator insert(const_iterator at, std::size_t n, std::uint32_t id)
    {
        const std::size_t i = openGap(at, n);
        std::fill(data() + i, data() + i + n, id);
        return data() + i;
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator at, It first, It last)
    {
        // The range may lie inside this list: it is read out before the gap opens.
        const std::vector<std::uint32_t> ids(first, last);
        const std::size_t i = openGap(at, ids.size());
        std::copy(ids.begin(), ids.end(), data() + i);
        return data() + i;
    }
    iterator insert(const_iterator at, std::initializer_list<std::uint32_t> ids)
    {
        return insert(at, ids.begin(), ids.end());
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        std::uint32_t* d = data();
        const std::size_t i = std::size_t(first - d), j = std::size_t(last - d);
        std::copy(d + j, d + size_, d + i);
        size_ -= std::uint32_t(j - i);
        return d + i;
    }
    void swap(PointIds& other) noexcept
    {
        PointIds t(std::move(other));
        other = std::move(*this);
        *this = std::move(t);
    }

    friend bool operator==(const PointIds& a, const PointIds& b)
    {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const PointIds& a, const PointIds& b) { return !(a == b); }
    friend bool operator==(const PointIds& a, const std::vector<std::uint32_t>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const std::vector<std::uint32_t>& a, const PointIds& b) { return b == a; }
    friend bool operator!=(const PointIds& a, const std::vector<std::uint32_t>& b) { return !(a == b); }
    friend bool operator!=(const std::vector<std::uint32_t>& a, const PointIds& b) { return !(b == a); }
    friend bool operator<(const PointIds& a, const PointIds& b)
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool onHeap() const noexcept { return capacity_ > kInline; }
    void release() noexcept
    {
        if (onHeap()) delete[] heap_;
        capacity_ = kInline;
        size_ = 0;
    }
    void take(PointIds& other) noexcept
    {
        size_ = other.size_;
        capacity_ = other.capacity_;
        if (other.onHeap())
            heap_ = other.heap_;
        else
            std::memcpy(inline_, other.inline_, sizeof inline_);
        other.size_ = 0;
        other.capacity_ = kInline;
    }
    void grow(std::size_t n)
    {
        std::uint32_t* bigger = new std::uint32_t[n];
        std::memcpy(bigger, data(), size_ * sizeof(std::uint32_t));
        if (onHeap()) delete[] heap_;
        heap_ = bigger;
        capacity_ = std::uint32_t(n);
    }
    void append(const std::uint32_t* ids, std::size_t n)
    {
        reserve(size_ + n);
        if (n) std::memcpy(data() + size_, ids, n * sizeof(std::uint32_t));
        size_ += std::uint32_t(n);
    }
    // Moves the ids from `at` on by n and gives where the gap starts.
    std::size_t openGap(const_iterator at, std::size_t n)
    {
        const std::size_t i = std::size_t(at - data());
        if (size_ + n > capacity_) grow(std::max<std::size_t>(size_ + n, std::size_t(capacity_) * 2));
        std::uint32_t* d = data();
        std::copy_backward(d + i, d + size_, d + size_ + n);
        size_ += std::uint32_t(n);
        return i;
    }

    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = kInline;
    union {
        std::uint32_t inline_[kInline] = {};
        std::uint32_t* heap_;
    };
};

}  // namespace zelt::draw
