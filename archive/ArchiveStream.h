// Loads that decode on a thread of their own while the program goes on.
//
// Purpose: the scene's entry takes a tenth of a second to decode, a start-up of its own. An entry
// can be prefetched as soon as the data folder is known, and a reader can follow an entry's
// decoding byte by byte instead of waiting for all of it.
//
// Use:
//   PrefetchArchiveEntry("Scene.dat", "TEST2.BSP"); // early: looks up and decodes meanwhile
//   ...
//   ArchiveStream scene("Scene.dat", "TEST2.BSP", true);
//   scene.waitFor(n);     // the first n bytes of scene.data() are final (n <= scene.size())
//   scene.finish();       // the decoding is over: its reports are given now
// LoadArchiveEntry (DataArchive.h) takes a prefetch of the entry it loads, if there is one.
//
// What a load sees is what LoadArchiveEntry gives: the same bytes, the same reports in the
// calling thread's order (the look-up's when the load starts, the decoding's at finish()), the
// reader state (CurrentArchiveEntry) as that load leaves it. A prefetch that found the entry
// elsewhere than the look-up finds it at the load is dropped and the entry is read again. A
// background decoding starts from the shared window (DataArchive.h) as it was when it began and
// leaves its own there at finish(); only a stream that reads the window before writing it,
// which has no defined result, can tell.
//
// Limits: calling thread only (the one that calls LoadArchiveEntry). Where there are no threads
// (a single-threaded web build) nothing is prefetched and a stream decodes when it is made.
#pragma once

#include "archive/DataArchive.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvarn::archive {

// Starts finding and decoding the entry on a thread of its own, silently; a second prefetch of
// the same entry replaces the first.
void PrefetchArchiveEntry(const char* archivePath, const char* entryName);

class ArchiveStream {
public:
    // The entry, from its prefetch when there is one; otherwise decoded on a thread of its own
    // when background is set and there are threads, or else here and now. The look-up's reports
    // are given here. size() is the entry's unpacked size, 0 when there is nothing to read.
    ArchiveStream(const char* archivePath, const char* entryName, bool background);
    ~ArchiveStream(); // finish()
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Bytes known to be final, at least: a reader that needs no more need not ask.
    std::size_t ready() const { return ready_; }
    // Waits until at least the first n bytes (or all of them) are final; returns ready().
    std::size_t waitFor(std::size_t n);
    // Waits for the end of the decoding and gives its reports.
    void finish();
    // finish(), then the buffer for the caller to keep.
    ArchiveBuffer take();

    struct Decoding;

private:
    std::unique_ptr<Decoding> decoding_;
    ArchiveBuffer own_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t ready_ = 0;
};

} // namespace kelvarn::archive
