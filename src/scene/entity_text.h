#pragma once
// The text of an entity: held on the heap behind one pointer, and not at all when empty. Nearly every entity
// (a line, an arc, a polyline) has no text, so a drawing of a million lines carries a pointer a record for
// it, not a whole string object; the drawing, its snapshots and its undo steps each hold that many records.
// It reads like a const std::string; writes go through assignment or edit().
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace zelt::draw {

class EntityText {
public:
    EntityText() noexcept = default;
    explicit EntityText(std::string_view text) { assign(text); }
    EntityText(const EntityText& other) { assign(other.str()); }
    EntityText(EntityText&&) noexcept = default;
    EntityText& operator=(const EntityText& other)
    {
        if (this != &other) assign(other.str());
        return *this;
    }
    EntityText& operator=(EntityText&&) noexcept = default;
    EntityText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    EntityText& operator=(const std::string& text) { return *this = std::string_view(text); }
    EntityText& operator=(const char* text) { return *this = std::string_view(text ? text : ""); }
    EntityText& operator+=(std::string_view more)
    {
        if (!more.empty()) edit().append(more);
        return *this;
    }

    const std::string& str() const noexcept { return text_ ? *text_ : none(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }
    // The text to write into in place (made, empty, when there is none).
    std::string& edit()
    {
        if (!text_) text_ = std::make_unique<std::string>();
        return *text_;
    }

    bool empty() const noexcept { return str().empty(); }
    std::size_t size() const noexcept { return str().size(); }
    const char* data() const noexcept { return str().data(); }
    const char* c_str() const noexcept { return str().c_str(); }
    std::string::const_iterator begin() const noexcept { return str().begin(); }
    std::string::const_iterator end() const noexcept { return str().end(); }
    // Bytes held outside the record.
    std::size_t heapBytes() const noexcept { return text_ ? sizeof(std::string) + text_->capacity() : 0; }

    friend bool operator==(const EntityText& a, const EntityText& b) noexcept { return a.str() == b.str(); }
    friend bool operator==(const EntityText& a, std::string_view b) noexcept { return std::string_view(a.str()) == b; }
    friend std::ostream& operator<<(std::ostream& out, const EntityText& text) { return out << text.str(); }

private:
    static const std::string& none() noexcept
    {
        static const std::string empty;
        return empty;
    }
    void assign(std::string_view text)
    {
        if (text.empty())
            text_.reset();
        else if (text_)
            text_->assign(text);
        else
            text_ = std::make_unique<std::string>(text);
    }
    std::unique_ptr<std::string> text_;
};

}  // namespace zelt::draw
