/*
 * Gathers text in memory and hands it to an atomic file writer in blocks of about 1 MiB, then
 * commits it. The order is open, any number of appends, then commit. A failed write is remembered
 * in failure_, later text is dropped, and commit reports it.
 */
#include "synth/synth_output.h"

#include "platform/atomic_file.h"

#include <charconv>

namespace zelt {

std::string cannotWriteText(const std::filesystem::path& path, const std::string& platformError)
{
    // Of the platform's message just the part from " (system error" on is kept; without that mark
    // the text ends at the path.
    std::string text = "cannot write " + path.string();
    const auto at = platformError.find(" (system error");
    if (at != std::string::npos) text += platformError.substr(at);
    return text;
}

SynthTextOut::SynthTextOut(std::filesystem::path target) : target_(std::move(target)) {}

SynthTextOut::~SynthTextOut() = default;

bool SynthTextOut::open(std::string* error)
{
    file_ = std::make_unique<platform::AtomicFileWriter>(target_);
    std::string why;
    if (!file_->open(why)) {
        if (error) *error = cannotWriteText(target_, why);
        file_.reset();
        return false;
    }
    // The spare 4096 bytes let small appends cross the flush limit without growing the buffer.
    buffer_.reserve(kFlushAt + 4096);
    return true;
}

void SynthTextOut::append(std::string_view text)
{
    buffer_.append(text);
    if (buffer_.size() >= kFlushAt) flush();
}

void SynthTextOut::flush()
{
    if (file_ && failure_.empty() && !buffer_.empty()) {
        std::string why;
        // An empty reason becomes a blank, because a non-empty failure_ is what marks the write as
        // failed.
        if (!file_->write(buffer_, why)) failure_ = why.empty() ? " " : why;
    }
    // Cleared even after a failure, so a long run of appends doesn't pile up in memory.
    buffer_.clear();
}

bool SynthTextOut::commit(std::string* error)
{
    if (!file_) {
        if (error) *error = cannotWriteText(target_, "");
        return false;
    }
    flush();
    std::string why = failure_;
    // A failed write skips the writer's commit, so the target isn't replaced.
    const bool ok = failure_.empty() && file_->commit(why);
    file_.reset();
    if (!ok && error) *error = cannotWriteText(target_, why);
    return ok;
}

bool writeTextFile(const std::filesystem::path& target, std::string_view text, std::string* error)
{
    SynthTextOut out(target);
    if (!out.open(error)) return false;
    out.append(text);
    return out.commit(error);
}

void appendFixed(std::string& out, double v, int decimals)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void appendGeneral6(std::string& out, double v)
{
    char buf[64];
    // Six significant digits: 1234567 gives "1.23457e+06", 0.5 gives "0.5".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

}  // namespace zelt
