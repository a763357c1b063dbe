#pragma once
// Opening a LAZ reader on bytes other than the source's file, and with a chosen number of decoding threads.
#include <cstdint>
#include <memory>
#include <string>

#include "cloud/laz/laz_byte_source.h"
#include "cloud/laz/laz_reader.h"

namespace zelt::laz {

// Decoded bytes of one chunk held in memory at most; larger chunks are decoded straight into the caller's
// buffer (and damage in them is found only after their first points were handed out).
inline constexpr std::uint64_t kMaxChunkRecordBytes = 64ull << 20;

// threads: decoding threads (0: one per hardware thread; 1: decode on the caller's thread only).
std::unique_ptr<LazReader> openLaz(const LazSource& source, std::shared_ptr<const ByteSource> bytes,
                                   unsigned threads, std::string& error,
                                   std::uint64_t maxChunkRecordBytes = kMaxChunkRecordBytes);

}  // namespace zelt::laz
