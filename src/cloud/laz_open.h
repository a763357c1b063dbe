#pragma once
// Opening a LAZ reader on bytes other than the source's file, and with a chosen number of decoding threads.
#include <memory>
#include <string>

#include "cloud/laz_byte_source.h"
#include "cloud/laz_reader.h"

namespace zelt::laz {

// threads: decoding threads (0: one per hardware thread; 1: decode on the caller's thread only).
std::unique_ptr<LazReader> openLaz(const LazSource& source, std::shared_ptr<const ByteSource> bytes,
                                   unsigned threads, std::string& error);

}  // namespace zelt::laz
