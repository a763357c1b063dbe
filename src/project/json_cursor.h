#pragma once
// A pull reader over JSON text for the project document: it walks the text once, without building a tree,
// and reads values in whatever order and layout the members stand (an outside tool may reorder keys or
// change white space). It accepts what older writers produced besides strict JSON: raw control bytes inside
// strings and the words nan, inf and the like in place of a number, which read as "no number". Anything else
// that is not JSON stops it; failed() then tells where.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

class JsonCursor {
public:
    enum class Kind { Object, Array, String, Number, Word, End, Bad };
    // Containers open at once beyond this stop the reader (a bound on the skip's recursion).
    static constexpr std::size_t kMaxDepth = 256;

    explicit JsonCursor(std::string_view text) : s_(text) {}
    // Starts over on another text, keeping the allocations (for many small record texts in a row).
    void reset(std::string_view text)
    {
        s_ = text;
        p_ = 0;
        failed_ = false;
        errorAt_ = 0;
        tooDeep_ = false;
        first_.clear();
    }

    // What the next value is, after white space.
    Kind peek();
    // Consumes '{' and true; for any other value skips it and false.
    bool beginObject();
    // Inside an object: the next member's key (the cursor then stands at its value); false after the
    // closing brace (consumed) or on an error.
    bool nextMember(std::string& key);
    // Consumes '[' and true; for any other value skips it and false.
    bool beginArray();
    // Inside an array: true when another item follows; false after the closing bracket or on an error.
    bool nextItem();

    // A number: true with its value. Anything else (a word such as nan or true, a string, a container, a
    // number outside the double range) is skipped and gives false.
    bool readNumber(double& out);
    // A string, decoded (\uXXXX to UTF-8, surrogate pairs joined): true. Anything else is skipped: false.
    bool readString(std::string& out);
    // Every number of an array of numbers; items that are not numbers are skipped and counted in *skipped.
    // A value that is not an array gives false and an empty list.
    bool readNumbers(std::vector<double>& out, std::size_t* skipped = nullptr);
    void skipValue();

    bool failed() const { return failed_; }
    std::size_t errorOffset() const { return errorAt_; }
    // The failure was a container opened inside kMaxDepth open ones (the text may be valid JSON).
    bool failedTooDeep() const { return tooDeep_; }
    std::size_t offset() const { return p_; }
    std::string_view text() const { return s_; }
    // True when nothing but white space is left.
    bool atEnd();

private:
    void ws();
    void fail();
    bool readStringBody(std::string* out);
    bool scanNumber(double* out);
    void skipWord();
    // The opening bracket of a value of this kind (Object or Array): consumed and true; any other value is
    // skipped and false.
    bool beginContainer(Kind kind);
    // Past the comma before the next entry of the innermost open container: true when an entry follows;
    // false after its closing character (consumed) or on an error.
    bool nextEntry(char close);

    std::string_view s_;
    std::size_t p_ = 0;
    bool failed_ = false;
    std::size_t errorAt_ = 0;
    bool tooDeep_ = false;
    std::vector<char> first_;  // per open container: no item read yet
};

}  // namespace zelt
